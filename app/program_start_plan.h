#pragma once
// How the packaged program is started, decided by the package alone when the launcher is elevated.
// An ordinary user's launcher hands the file to the shell (ShellExecuteExW), which finds what runs it
// through the user's file associations, as the user's own double-click would. An elevated one never
// does: HKEY_CLASSES_ROOT merges in HKCU\Software\Classes, which the user's non-elevated programs
// can write, and even a machine class's command is resolved through the launcher's own search order
// (Setup.exe's folder first) and expanded with its environment. Instead:
//   .exe, .com   the file itself (CreateProcessW, its full path as the application name, in the
//                usual form while it fits MAX_PATH, so that the program's module path is too);
//   .msi         the system's installer, by full path: msiexec.exe /i "file" arguments;
//   .bat, .cmd   the system's command processor, by full path, with /d (no AutoRun commands, which
//                the user's registry may name): cmd.exe /d /s /c ""file" arguments";
//   other types  not started at all.
#include <string>

#include "win32/work_folder_security.h"

enum class StartMethod {
    kShell,            // ShellExecuteExW with the user's associations
    kProcess,          // CreateProcessW of the file itself
    kInstaller,        // CreateProcessW of msiexec.exe
    kCommandProcessor, // CreateProcessW of cmd.exe
    kRefused,          // elevated, and a type it does not start
};

struct StartPlan {
    StartMethod method = StartMethod::kRefused;
    std::wstring application; // for CreateProcessW: the full path of what runs
    std::wstring commandLine; // for CreateProcessW: the whole command line
    std::wstring refusal;     // kRefused: why, for the launch log
};

// The plan for starting commandPath with arguments (empty: none). systemFolder is the system's own
// folder (GetSystemDirectoryW).
StartPlan PlanProgramStart(TokenKind kind, const std::wstring& commandPath, const std::wstring& arguments,
                           const std::wstring& systemFolder);

// Why the caller's tail may not reach the program, for the launch log; empty when it may. Only a
// .bat or .cmd program is refused one: its command line goes through cmd.exe's parser, which would
// take some of the tail's characters as commands of its own (see the definition). The packaged
// arguments come first, and their quotes count, since cmd.exe reads the two as one line.
std::wstring TailFault(const std::wstring& commandPath, const std::wstring& packagedArguments,
                       const std::wstring& tail);
