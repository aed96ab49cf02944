#pragma once
// A strict DER reader (X.690, 8 and 10) for the few types key files use. Every deviation from the
// one DER encoding is refused as damage (KeyFileRefusal, kDamaged): indefinite lengths, lengths or
// INTEGERs not in their shortest form, negative INTEGERs (no number in a key file is negative), bit
// strings with unused bits, bytes left over inside a structure. Returned spans point into the bytes
// the reader was given.
#include <cstdint>
#include <span>

// Tags of the universal types read and written here (X.680, 8.4).
enum DerTag : uint8_t {
    kDerInteger = 0x02,
    kDerBitString = 0x03,
    kDerOctetString = 0x04,
    kDerNull = 0x05,
    kDerOid = 0x06,
    kDerSequence = 0x30,
};

class DerReader {
  public:
    explicit DerReader(std::span<const uint8_t> bytes) : rest(bytes) {}
    // A reader over the contents of bytes, which must be one SEQUENCE and nothing after it; what names
    // it in the message.
    static DerReader WholeSequence(std::span<const uint8_t> bytes, const char* what);

    bool AtEnd() const { return rest.empty(); }
    bool NextIs(DerTag tag) const { return !rest.empty() && rest[0] == tag; }

    // A reader over the contents of the next element, a SEQUENCE.
    DerReader Sequence();
    // A non-negative INTEGER as big-endian bytes without leading zeros (none for 0).
    std::span<const uint8_t> UnsignedInteger();
    // The same as a number; UINT64_MAX for anything larger.
    uint64_t SmallInteger();
    std::span<const uint8_t> OctetString();
    // The bits of a BIT STRING whose bit count is a multiple of 8.
    std::span<const uint8_t> BitString();
    // An OBJECT IDENTIFIER's contents (X.690, 8.19), each sub-identifier in its shortest form.
    std::span<const uint8_t> Oid();
    void Null();
    // Refuses bytes after the last element read; what names the structure in the message.
    void End(const char* what) const;

  private:
    std::span<const uint8_t> Contents(DerTag tag);

    std::span<const uint8_t> rest;
};
