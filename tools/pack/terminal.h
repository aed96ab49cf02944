#pragma once
// A passphrase typed by a person, never read from stdin (in a pipeline stdin holds something else).
#include <optional>
#include <string>

// Whether there is a terminal to ask on: on Linux the process's controlling terminal (/dev/tty), on
// Windows the console's input (CONIN$). That is where a person at a desk types, even with stdin
// redirected; a CI job, a service or ssh without -t has none.
bool HasTerminal();

// Shows prompt on the terminal and reads one line without echoing it; nothing when there is no
// terminal or the read fails.
std::optional<std::string> AskPassphrase(const std::string& prompt);
