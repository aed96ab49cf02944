#pragma once
// The error box every failure of the launcher ends in: OK only, no icon, the base name as caption.
// Where nobody can answer it (nobody can see, /quiet, /passive) no box is shown and the launch goes
// on as if OK had been pressed.
#include <string>

// Shows message with "%config%" replaced by the data file name and writes it to the log; returns the
// MessageBoxW result, or IDOK when no box is shown.
int ShowError(const std::wstring& message);

// The same box for a text that reports no failure (the command line's help); nothing is logged.
int ShowMessage(const std::wstring& text);
