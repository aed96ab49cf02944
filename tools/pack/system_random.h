#pragma once
// Bytes from the operating system's random source (getrandom; BCryptGenRandom on Windows). Throws PackError
// when it fails.
#include <cstddef>
#include <cstdint>

void FillRandom(uint8_t* data, size_t length);
