#pragma once
// CRC-32 as ZIP stores it (ISO 3309: reflected polynomial 0xEDB88320, register preset to all ones and
// inverted at the end), continued from crc over length more bytes, like zlib's crc32 (start from 0).
// Two forms give the same result: one folds 64 bytes per step with carry-less multiplication
// (PCLMULQDQ), the other is zlib's own. ZipCrc32 uses the first when ThisProcessor() has the
// instruction, decided once per process.
#include <cstddef>
#include <cstdint>

#include "cpu/processor_features.h"

using Crc32Function = uint32_t (*)(uint32_t crc, const uint8_t* data, size_t length);

uint32_t Crc32Zlib(uint32_t crc, const uint8_t* data, size_t length);
// Only on a processor with PCLMULQDQ (ProcessorFeatures::pclmul).
uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t length);

Crc32Function SelectCrc32(const ProcessorFeatures& processor);

uint32_t ZipCrc32(uint32_t crc, const uint8_t* data, size_t length);
