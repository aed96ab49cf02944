#pragma once
// Every way a launch can fail, each with the message the launcher shows and the exit code that the
// exit-code build ends with (app/exit_code.h): one table, so that the code that fails passes the
// failure as a value and both are looked up from it.
#include <cstdint>

enum class LaunchFailure : uint8_t {
    kStartupFailed, // no main window, no COM or no dialog: nothing was shown
    kCannotOpenDataFile,
    kCorruptDataFile,
    kCannotCreateTempFiles,
    kCannotStartProcess,
    kInvalidCommandLine,
};

// The message, with "%config%" where the launcher puts the data file name; empty for a failure that
// shows nothing.
const wchar_t* LaunchFailureMessage(LaunchFailure failure);

// The codes sit above what installers commonly use (MSI's end at 3017), except the refused command
// line's: Windows' own ERROR_INVALID_PARAMETER, which deployment tools know.
uint32_t LaunchFailureExitCode(LaunchFailure failure);
