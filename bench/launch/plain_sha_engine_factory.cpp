// Benchmark builds only, never shipped: the launcher's factory sees this processor with its SHA
// instructions hidden, as on the many PCs that have the AES instructions but not the SHA ones, so
// every digest runs on SHA256x while the keystream keeps AES256_NI.
#include "app/make_engine_factory.h"

std::unique_ptr<EngineFactory> MakeEngineFactory() {
    ProcessorFeatures withoutSha = ThisProcessor();
    withoutSha.sha = false;
    return std::make_unique<EngineFactory>(withoutSha);
}
