#pragma once
// How the packaged program is started, decided by the package alone when the launcher is elevated.
// An ordinary user's launcher hands the file to the shell (ShellExecuteExW), which finds what runs it
// through the user's file associations, as the user's own double-click would. An elevated one never
// does: HKEY_CLASSES_ROOT merges in HKCU\Software\Classes, which the user's non-elevated programs
// can write, and the command found there would run with the launcher's rights. Instead:
//   .exe, .com   the file itself (CreateProcessW, its full path as the application name);
//   .msi         the system's installer, by full path: msiexec.exe /i "file" arguments;
//   .bat, .cmd   the system's command processor, by full path, with /d (no AutoRun commands, which
//                the user's registry may name): cmd.exe /d /s /c ""file" arguments";
//   other types  the shell, told to use the machine's class of the type
//                (HKLM\Software\Classes\<ProgID>, SEE_MASK_CLASSKEY); a type without one is not
//                started at all.
#include <string>

#include "win32/work_folder_security.h"

enum class StartMethod {
    kShell,            // ShellExecuteExW with the user's associations
    kProcess,          // CreateProcessW of the file itself
    kInstaller,        // CreateProcessW of msiexec.exe
    kCommandProcessor, // CreateProcessW of cmd.exe
    kMachineClass,     // ShellExecuteExW with the machine's class key
    kRefused,          // elevated, and no machine class for the type
};

struct StartPlan {
    StartMethod method = StartMethod::kRefused;
    std::wstring application; // for CreateProcessW: the full path of what runs
    std::wstring commandLine; // for CreateProcessW: the whole command line
};

// The file's type as the shell sees it: from its name's last dot on, "" when there is none.
std::wstring FileTypeOf(const std::wstring& path);

// The plan for starting commandPath with arguments (empty: none). systemFolder is the system's own
// folder (GetSystemDirectoryW); hasMachineClass tells whether the machine has a class for the type.
StartPlan PlanProgramStart(TokenKind kind, const std::wstring& commandPath, const std::wstring& arguments,
                           const std::wstring& systemFolder, bool hasMachineClass);
