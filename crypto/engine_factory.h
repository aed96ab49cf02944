#pragma once
// Makes every SHA-256 and AES-256 engine in the form the processor supports. The processor is probed
// once, at construction; the flags never change afterwards, so the Create operations need no lock.
// Construction also fills GfMulTable when the AES instructions are missing, which is exactly when
// the plain AES form is handed out.
#include <cstdint>
#include <memory>

#include "crypto/aes256.h"
#include "crypto/cpu_probe.h"
#include "crypto/sha256.h"

class EngineFactory {
  public:
    EngineFactory();                             // probes the processor with the CPUID instruction
    explicit EngineFactory(CpuidFunction cpuid); // probes through the given CPUID, e.g. a simulated one

    bool hasSha = false;
    bool hasAes = false;

    // A new engine in its initial state: SHA256H if hasSha, else SHA256x.
    std::shared_ptr<SHA256> CreateSHA256() const;
    // A new engine keyed with key (32 bytes, any alignment): AES256_NI if hasAes, else AES_SCALAR3.
    std::shared_ptr<AES256> CreateAES256(const uint8_t* key) const;
};
