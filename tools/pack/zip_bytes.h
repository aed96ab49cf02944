#pragma once
// Little-endian fields appended to a record being built, as every ZIP record stores its numbers.
#include <cstdint>
#include <string>

inline void PutLe16(std::string& record, uint16_t value) {
    record += static_cast<char>(value & 0xFF);
    record += static_cast<char>(value >> 8);
}

inline void PutLe32(std::string& record, uint32_t value) {
    PutLe16(record, static_cast<uint16_t>(value & 0xFFFF));
    PutLe16(record, static_cast<uint16_t>(value >> 16));
}

inline void PutLe64(std::string& record, uint64_t value) {
    PutLe32(record, static_cast<uint32_t>(value & 0xFFFFFFFF));
    PutLe32(record, static_cast<uint32_t>(value >> 32));
}
