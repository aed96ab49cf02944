#pragma once
// The launcher's engine factory, made once at start-up. The shipped launcher links the definition
// in make_engine_factory.cpp, which probes the real processor; a benchmark build links another one
// to hand out the plain forms on this machine (cmake/Launcher.cmake).
#include <memory>

#include "crypto/engine_factory.h"

std::unique_ptr<EngineFactory> MakeEngineFactory();
