/*
 * Walks DER bytes from front to back. rest is the part not yet read, and Contents is where it
 * moves: it checks tag and length, returns the contents and steps past the element. The typed
 * readers call it and add the rules of their type. A nested structure gets a reader of its own
 * over just its contents, so it cannot read into what follows. The checks rely on RefuseDamaged
 * not returning.
 */
#include "tools/pack/key_file/der_reader.h"

#include <limits>
#include <string>

#include "tools/pack/key_file/key_file_fault.h"

namespace {

const char* TagName(DerTag tag) {
    switch (tag) {
    case kDerInteger:
        return "an INTEGER";
    case kDerBitString:
        return "a BIT STRING";
    case kDerOctetString:
        return "an OCTET STRING";
    case kDerNull:
        return "a NULL";
    case kDerOid:
        return "an OBJECT IDENTIFIER";
    case kDerSequence:
        return "a SEQUENCE";
    }
    return "an element";
}

} // namespace

std::span<const uint8_t> DerReader::Contents(DerTag tag) {
    // A tag and a length byte are the least an element can have, as in NULL, 05 00.
    if (rest.size() < 2) {
        RefuseDamaged(std::string(TagName(tag)) + " is cut off");
    }
    if (rest[0] != tag) {
        RefuseDamaged(std::string(TagName(tag)) + " was expected");
    }
    // X.690, 8.1.3 and 10.1: definite lengths, short form below 128, long form without leading zeros.
    size_t length = rest[1];
    size_t header = 2;
    if (length == 0x80) {
        RefuseDamaged("an indefinite length");
    }
    if (length > 0x80) {
        const size_t count = length & 0x7f;
        // Four bytes fit a size_t of 32 bits, so the shifts below lose nothing.
        if (count > 4) {
            RefuseDamaged("a length is too large");
        }
        if (rest.size() < 2 + count) {
            RefuseDamaged("a length is cut off");
        }
        length = 0;
        for (size_t i = 0; i < count; ++i) {
            length = (length << 8) | rest[2 + i];
        }
        // count is at least 1 here, so rest[2] is a length byte. 82 00 90 fails for its leading
        // zero, and 81 7f because 127 fits the short form.
        if (rest[2] == 0 || length < 0x80) {
            RefuseDamaged("a length is not in its shortest form");
        }
        header += count;
    }
    // Written as a subtraction because header + length could wrap in a 32-bit size_t; rest is
    // known to hold the header by now.
    if (length > rest.size() - header) {
        RefuseDamaged(std::string(TagName(tag)) + " runs past the end");
    }
    const std::span<const uint8_t> contents = rest.subspan(header, length);
    rest = rest.subspan(header + length);
    return contents;
}

DerReader DerReader::Sequence() {
    return DerReader(Contents(kDerSequence));
}

DerReader DerReader::WholeSequence(std::span<const uint8_t> bytes, const char* what) {
    DerReader outer(bytes);
    const DerReader contents = outer.Sequence();
    // Bytes after the SEQUENCE are refused before the caller has read anything inside it.
    outer.End(what);
    return contents;
}

std::span<const uint8_t> DerReader::UnsignedInteger() {
    // X.690, 8.3: two's complement in the fewest bytes.
    std::span<const uint8_t> value = Contents(kDerInteger);
    if (value.empty()) {
        RefuseDamaged("an INTEGER is empty");
    }
    // 00 7f is refused, but 00 80 stands: without its zero byte, 128 would read as a negative
    // number.
    if (value.size() > 1 &&
        ((value[0] == 0x00 && value[1] < 0x80) || (value[0] == 0xff && value[1] >= 0x80))) {
        RefuseDamaged("an INTEGER is not in its shortest form");
    }
    if (value[0] >= 0x80) {
        RefuseDamaged("a number is negative");
    }
    // The zero byte is either the sign or the whole number 0, which becomes an empty span.
    return value[0] == 0x00 ? value.subspan(1) : value;
}

uint64_t DerReader::SmallInteger() {
    const std::span<const uint8_t> value = UnsignedInteger();
    if (value.size() > sizeof(uint64_t)) {
        // Without leading zeros, more than 8 bytes means at least 2^64. The maximum makes a
        // caller's upper limit refuse it, where a wrapped number might pass.
        return std::numeric_limits<uint64_t>::max();
    }
    uint64_t number = 0;
    for (const uint8_t byte : value) {
        number = (number << 8) | byte;
    }
    return number;
}

std::span<const uint8_t> DerReader::OctetString() {
    return Contents(kDerOctetString);
}

std::span<const uint8_t> DerReader::BitString() {
    // X.690, 8.6.2: the first byte counts the unused bits of the last.
    const std::span<const uint8_t> contents = Contents(kDerBitString);
    if (contents.empty() || contents[0] != 0) {
        RefuseDamaged("a BIT STRING does not hold whole bytes");
    }
    return contents.subspan(1);
}

std::span<const uint8_t> DerReader::Oid() {
    // X.690, 8.19.2: base-128 sub-identifiers, high bit set on all but the last byte of each, no
    // sub-identifier starting with 0x80.
    const std::span<const uint8_t> contents = Contents(kDerOid);
    bool startsSubidentifier = true;
    for (const uint8_t byte : contents) {
        if (startsSubidentifier && byte == 0x80) {
            RefuseDamaged("an OBJECT IDENTIFIER is not in its shortest form");
        }
        // A byte below 0x80 closes a sub-identifier: in 86 48 the first byte goes on and the
        // second ends it.
        startsSubidentifier = byte < 0x80;
    }
    // After the loop the flag tells whether the last byte closed its sub-identifier. It starts out
    // true, so empty contents need their own test.
    if (!startsSubidentifier || contents.empty()) {
        RefuseDamaged("an OBJECT IDENTIFIER is cut off");
    }
    return contents;
}

void DerReader::Null() {
    if (!Contents(kDerNull).empty()) {
        RefuseDamaged("a NULL has contents");
    }
}

void DerReader::End(const char* what) const {
    if (!rest.empty()) {
        RefuseDamaged(std::string("bytes follow the end of ") + what);
    }
}
