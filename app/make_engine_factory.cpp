/*
 * Makes the default-constructed engine factory, which the caller then owns.
 */
#include "app/make_engine_factory.h"

std::unique_ptr<EngineFactory> MakeEngineFactory() {
    return std::make_unique<EngineFactory>();
}
