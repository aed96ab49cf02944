#pragma once
// Makes every SHA-256 and AES-256 engine in the form the processor supports. The processor's features
// are read at construction; the flags never change afterwards, so the Create operations need no lock.
// Construction also fills GfMulTable when the AES instructions are missing, which is exactly when
// the plain AES form is handed out.
#include <cstdint>
#include <memory>

#include "cpu/processor_features.h"
#include "crypto/aes256.h"
#include "crypto/sha256.h"

class EngineFactory {
  public:
    EngineFactory();                                            // for this processor
    explicit EngineFactory(const ProcessorFeatures& processor); // e.g. a simulated one

    // What each instruction form executes: SHA256H also shuffles with SSSE3 and is compiled for SSE4.1.
    static bool RunsSha256H(const ProcessorFeatures& processor);
    static bool RunsAes256Ni(const ProcessorFeatures& processor);

    bool hasSha = false; // RunsSha256H
    bool hasAes = false; // RunsAes256Ni

    // A new engine in its initial state: SHA256H if hasSha, else SHA256x.
    std::shared_ptr<SHA256> CreateSHA256() const;
    // A new engine keyed with key (32 bytes, any alignment): AES256_NI if hasAes, else AES_SCALAR3.
    std::shared_ptr<AES256> CreateAES256(const uint8_t* key) const;
};
