#pragma once
// The launcher's exit code (ReportedExitCode, app/launcher_build.h). Built as usual it is 0 in every
// case, so that callers which only check for 0 see no change. Built with TARNWICK_EXIT_CODES, each
// failure has a code of its own (package/launch_failure.h) and a finished launch hands on the
// packaged program's exit code, so that a deployment tool sees a refused package, a failed
// installer, 3010 (restart needed) or 1602 (cancelled).
#include <cstdint>

// The program ran, its exit code could not be read; beside the failures' codes.
constexpr uint32_t kExitProgramCodeUnknown = 9006;
