#pragma once
// The two engine factories the benchmarks set side by side: this processor's, and one that saw a
// processor without any of the instruction sets, so it hands out the plain forms (and fills GfMulTable).
#include "crypto/engine_factory.h"

inline const EngineFactory& RealFactory() {
    static const EngineFactory factory;
    return factory;
}

inline const EngineFactory& PlainFactory() {
    static const EngineFactory factory(ProcessorFeatures{});
    return factory;
}
