#pragma once
// DER encodings (X.690, 8 and 10) of the types key files use, each element whole, so structures are
// written inside out: DerSequence({DerSmallInteger(0), DerOctetString(...)}). Everything is
// SecretBytes, since private key numbers pass through.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "tools/pack/key_file/der_reader.h"
#include "tools/pack/key_file/secret_bytes.h"

SecretBytes DerElement(DerTag tag, std::span<const uint8_t> contents);
// The parts one after another: the contents of a structure.
SecretBytes Joined(std::initializer_list<std::span<const uint8_t>> parts);
SecretBytes DerSequence(std::initializer_list<std::span<const uint8_t>> elements);
// bigEndian: a non-negative number, leading zeros allowed (they are dropped).
SecretBytes DerUnsignedInteger(std::span<const uint8_t> bigEndian);
SecretBytes DerSmallInteger(uint64_t value);
SecretBytes DerOctetString(std::span<const uint8_t> bytes);
SecretBytes DerBitString(std::span<const uint8_t> bytes); // whole bytes: no unused bits
SecretBytes DerOid(std::span<const uint8_t> contents);
SecretBytes DerNull();
