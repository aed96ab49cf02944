#pragma once
// The instruction sets that some form in this project needs, as one value. Form choosers take it as
// an argument, so a test hands them a simulated processor; everything else passes ThisProcessor().
//
//   feature  instructions                 needed by
//   aes      AESENC, AESKEYGENASSIST      AES256_NI
//   pclmul   PCLMULQDQ                    Crc32Clmul
//   ssse3    PSHUFB, PALIGNR              SHA256H
//   sse41    (SSE4.1)                     SHA256H (compiled with it)
//   sha      SHA256RNDS2, SHA256MSG1/2    SHA256H
//   bmi2     MULX                         the adx row form
//   adx      ADCX, ADOX                   the adx row form
//
// SSE2 is part of x86-64 and is not probed.
#include "cpu/cpuid.h"

struct ProcessorFeatures {
    bool aes = false;
    bool pclmul = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool sha = false;
    bool bmi2 = false;
    bool adx = false;

    bool operator==(const ProcessorFeatures&) const = default;
};

// Decodes the answers of cpuid; a leaf beyond the highest one reported leaves its features false.
ProcessorFeatures ReadProcessorFeatures(CpuidFunction cpuid);

// This processor's features, read with the real instruction at first use and never again.
const ProcessorFeatures& ThisProcessor();
