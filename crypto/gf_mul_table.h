#pragma once
// Products in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS 197, 4.2): GfMulTable[256 * a + b] = a * b.
// All zeros until FillGfMulTable runs; the engine factory fills it at construction, and only when the
// processor lacks the AES instructions, which is exactly when the plain AES form is handed out.
#include <cstdint>

extern uint8_t GfMulTable[65536];

void FillGfMulTable();
