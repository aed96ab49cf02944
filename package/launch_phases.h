#pragma once
// The points of one launch that a benchmark build of the launcher stamps with the time, so that the
// launch benchmark can show where the time goes. The shipped launcher links launch_phases_off.cpp,
// whose MarkLaunchPhase does nothing; bench/launch/launch_phases_file.cpp records them instead.
#include <cstdint>

enum class LaunchPhase : uint8_t {
    kEntry,          // the launcher's entry point
    kWorker,         // the worker thread begins
    kHeaderBlock,    // data file opened, header block accepted
    kVerifyPass,     // payload proven
    kDecryptPass,    // ZIP file written
    kUnpacked,       // work folder filled, ZIP file deleted
    kProgramStarted, // the shell has started the packaged program
    kProgramEnded,   // the wait thread's report reached the main window
    kExit,           // work folder removed, the launcher returns
    kCount,
};

void MarkLaunchPhase(LaunchPhase phase);
