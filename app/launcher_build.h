#pragma once
// What one launcher executable's build fixes (cmake/Branding.cmake: exit codes, command line,
// version). launcher_build.cpp is the one file that reads those settings, compiled into each
// launcher executable on its own; everything else is compiled once, into launcher_core.
#include <cstdint>

// "Tarnwick launcher a.b.c.d (exit codes: on, command line: off)", as the version information
// names the build: the launch log's first line.
extern const wchar_t kLauncherBuildLine[];

// In the deployment build: reads the command line into the launcher state and opens the log it
// names. The usual build takes nothing from its command line.
void ReadLaunchCommand();

// What wWinMain returns when the launch ended with code (app/exit_code.h): code itself in the
// exit-code build, else 0.
int ReportedExitCode(uint32_t code);
