#pragma once
// The launcher's exit code. Built as usual it is 0 in every case, so that callers which only check
// for 0 see no change. Built with TARNWICK_EXIT_CODES, each failure has a code of its own and a
// finished launch hands on the packaged program's exit code, so that a deployment tool sees a
// refused package, a failed installer, 3010 (restart needed) or 1602 (cancelled).
#include <cstdint>
#include <string>

// The codes of the exit-code build, above what installers commonly use (MSI's end at 3017).
constexpr uint32_t kExitStartupFailed = 9001; // no main window, no COM or no dialog: nothing was shown
constexpr uint32_t kExitCannotOpenDataFile = 9002;
constexpr uint32_t kExitCorruptDataFile = 9003;
constexpr uint32_t kExitCannotCreateTempFiles = 9004;
constexpr uint32_t kExitCannotStartProcess = 9005;
constexpr uint32_t kExitProgramCodeUnknown = 9006; // the program ran, its exit code could not be read
// The deployment build's refused command line: Windows' own ERROR_INVALID_PARAMETER, which
// deployment tools know.
constexpr uint32_t kExitInvalidCommandLine = 87;

// The code for a failure message the launcher has shown; kExitCannotCreateTempFiles for a text it
// does not know, since every such failure happens before anything ran.
uint32_t ExitCodeForMessage(const std::wstring& message);

// What wWinMain returns when the launch ended with code: code itself in the exit-code build, else 0.
int ReportedExitCode(uint32_t code);
