#pragma once
// The deployment build's command line, the syntax deployment tools drive installers with:
//
//   Setup.exe [/quiet | /passive] [/norestart] [/log FILE] [-- ARGUMENTS]
//   Setup.exe /? | /help
//
// Switches are case-insensitive and start with '/' or '-'; each may be given once; a FILE with
// blanks is quoted. /norestart is taken for the habit of deployment tools and changes nothing: the
// launcher never restarts the machine. Everything after the first " -- " is the tail, taken from the
// raw line unchanged and appended to the packaged arguments. The packaged program and its arguments
// can never be replaced. Anything else makes the line invalid. Pure text work: the launcher hands in
// GetCommandLineW's text.
#include <string>

enum class WindowMode {
    kNormal,  // progress dialog and message boxes, as always
    kPassive, // progress dialog, no message box
    kQuiet,   // no window at all
};

struct LaunchCommand {
    // When false, windows still tells whether /quiet or /passive was asked for, and logPath names the
    // log when one /log FILE can be read whole from the line, so that the refusal is logged.
    bool valid = true;
    bool help = false; // /? or /help, alone
    bool noRestart = false;
    WindowMode windows = WindowMode::kNormal;
    std::wstring logPath; // empty: no log
    std::wstring tail;    // after the first " -- ", unchanged
    std::wstring problem; // when invalid: what was wrong, as "unknown switch /bogus"
};

// commandLine is the whole line, the launcher's own path first (quoted or not).
LaunchCommand ParseLaunchCommand(const std::wstring& commandLine);

// The program's arguments: the packaged ones, then the tail, one space between when both are there.
std::wstring JoinProgramArguments(const std::wstring& packaged, const std::wstring& tail);

// The syntax as /? shows it, with the launcher's own file name.
std::wstring CommandLineHelp(const std::wstring& programFileName);
