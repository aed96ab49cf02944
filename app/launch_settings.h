#pragma once
// What this launch may show and where it logs, decided once at start-up: whether anybody can see
// its windows (every build), and the switches of the deployment build's command line
// (app/command_line.h). The usual build takes nothing from its command line.

// At start-up, once the paths are known and before any window: fills the launcher state's
// anybodyCanSee and command, opens the log and writes its first lines.
void ReadLaunchSettings();

// A message box waits for somebody to press OK: shown only when somebody can see it and neither
// /quiet nor /passive was given.
bool MessageBoxesShown();

// The progress dialog waits for nobody; only /quiet leaves it out.
bool ProgressDialogShown();
