#pragma once
// The subcommands; each takes the arguments after its name and returns the exit status (0, or 1 when
// inspect refuses the file). Bad input throws PackError, a wrong command line UsageError, both before
// anything is written.
#include <string>
#include <vector>

int KeygenCommand(const std::vector<std::string>& args);
int PackCommand(const std::vector<std::string>& args);
int InspectCommand(const std::vector<std::string>& args);

// The whole packager: args are the command line's arguments after the program's name, in UTF-8.
int PackagerMain(const std::vector<std::string>& args);

// The exit status part of every --help.
extern const char kExitStatusHelp[];

// The data file name a launcher derives from its own file name: the name after the last '/',
// then after the last ':' or '\', cut at its last '.', followed by "_data".
std::string DataFileNameForLauncher(const std::string& launcherPath);
