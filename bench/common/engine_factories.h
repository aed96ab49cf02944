#pragma once
// The two engine factories the benchmarks set side by side: this processor's, and one that saw a
// processor without leaf 1 or 7, so it hands out the plain forms (and fills GfMulTable).
#include <cstdint>

#include "crypto/engine_factory.h"

inline void PlainCpuid(uint32_t, uint32_t, uint32_t registers[4]) {
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
}

inline const EngineFactory& RealFactory() {
    static const EngineFactory factory;
    return factory;
}

inline const EngineFactory& PlainFactory() {
    static const EngineFactory factory(PlainCpuid);
    return factory;
}
