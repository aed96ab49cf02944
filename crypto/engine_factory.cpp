#include "crypto/engine_factory.h"

#include "crypto/aes256_ni.h"
#include "crypto/aes_scalar3.h"
#include "crypto/gf_mul_table.h"
#include "crypto/sha256_h.h"
#include "crypto/sha256_x.h"

EngineFactory::EngineFactory() : EngineFactory(ThisProcessor()) {}

EngineFactory::EngineFactory(const ProcessorFeatures& processor)
    : hasSha(RunsSha256H(processor)), hasAes(RunsAes256Ni(processor)) {
    if (!hasAes) {
        FillGfMulTable();
    }
}

bool EngineFactory::RunsSha256H(const ProcessorFeatures& processor) {
    return processor.sha && processor.ssse3 && processor.sse41;
}

bool EngineFactory::RunsAes256Ni(const ProcessorFeatures& processor) {
    return processor.aes;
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
