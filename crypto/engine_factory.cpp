#include "crypto/engine_factory.h"

#include "crypto/aes256_ni.h"
#include "crypto/aes_scalar3.h"
#include "crypto/gf_mul_table.h"
#include "crypto/sha256_h.h"
#include "crypto/sha256_x.h"

EngineFactory::EngineFactory() : EngineFactory(ExecuteCpuid) {}

EngineFactory::EngineFactory(CpuidFunction cpuid) {
    const CpuFeatures features = ProbeCpuFeatures(cpuid);
    hasSha = features.hasSha;
    hasAes = features.hasAes;
    if (!hasAes) {
        FillGfMulTable();
    }
}

// make_shared puts the engine and its reference counts in one allocation; the control block
// destroys the concrete class, since the bases have no virtual destructor.
std::shared_ptr<SHA256> EngineFactory::CreateSHA256() const {
    if (hasSha) {
        return std::make_shared<SHA256H>();
    }
    return std::make_shared<SHA256x>();
}

std::shared_ptr<AES256> EngineFactory::CreateAES256(const uint8_t* key) const {
    if (hasAes) {
        return std::make_shared<AES256_NI>(key);
    }
    return std::make_shared<AES_SCALAR3>(key);
}
