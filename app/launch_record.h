#pragma once
// The lines of the launch log (/log FILE), one call per step of the launch, each on the main
// thread. Without a log they write nothing.
#include <cstdint>
#include <string>

// The launcher's version and build settings, its command line, the data file's path and size, and
// what /norestart means here.
void RecordLaunchStart();
// The data file was accepted and unpacked: that, and the work folder.
void RecordAccepted();
// A failure, with the message the launcher shows (or would show, when no box is shown).
void RecordFailure(const std::wstring& message);
// The program's command line, and whether it started.
void RecordProgramStart(bool started);
// The program's exit code, as the wait thread read it.
void RecordProgramEnd();
// After the shut-down: whether the work folder is gone, and the launcher's exit code for code.
void RecordLaunchEnd(uint32_t code);
