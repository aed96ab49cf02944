#pragma once
// Writing steps 1 to 4 of a data file's header block: the masked opened block, ready for the
// private RSA operation. Portable (our own engines only), so reader tests can build blocks too.
#include <cstdint>
#include <string>

#include "crypto/engine_factory.h"

struct OpenedBlockContent {
    std::wstring program; // UTF-16 code units; lengths within the field limits of data_file.h
    std::wstring arguments;
    std::wstring dataFileName;
    uint64_t payloadLength = 0;
    uint8_t payloadDigest[32] = {};
};

// Step 1: the plain opened block. filler: 1024 bytes for every position the reader does not read
// (random in real files). key: the 32-byte keystream key K. Text lengths are the caller's to check
// (std::length_error otherwise).
void BuildPlainBlock(const OpenedBlockContent& content, const uint8_t* key, const uint8_t* filler,
                     uint8_t* block);

// Steps 2 to 4 on any plain block whose bytes 992..1023 hold K: check digest, keystream, masked key.
// Afterwards block[0] is 0, so the value is below any 8192-bit modulus.
void MaskOpenedBlock(uint8_t* block, const EngineFactory& factory);

// Both of the above: the masked opened block, ready for the private RSA operation.
void WriteOpenedBlock(const OpenedBlockContent& content, const uint8_t* key, const uint8_t* filler,
                      const EngineFactory& factory, uint8_t* block);
