#include "app/program_start_plan.h"

#include <string_view>

#include <windows.h>

#include "app/command_line.h"
#include "package/program_type.h"
#include "win32/long_path.h"
#include "win32/work_folder.h"

namespace {

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// Packaged arguments go after one space, as the shell would put them.
std::wstring WithArguments(std::wstring commandLine, const std::wstring& arguments) {
    if (!arguments.empty()) {
        commandLine += L' ';
        commandLine += arguments;
    }
    return commandLine;
}

std::wstring NameOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// How cmd.exe reads a command line, in the order of its own passes:
//  - "%" anywhere: variables are expanded first, inside quotes too, and an elevated launcher's
//    environment takes variables from HKCU\Environment, which the user's non-elevated programs write;
//    a value with a quote and an "&" of its own would run a command;
//  - "!" anywhere: the same for delayed expansion, which HKCU\Software\Microsoft\Command
//    Processor\DelayedExpansion can turn on;
//  - a line break anywhere: the command ends there, and what follows is not the program's;
//  - outside quotes, "&" and "|" (more commands), "<" and ">" (redirections) and "^" (the escape,
//    which would also hide a quote from the count that decides what is outside quotes).
// "(" and ")" stay: they are cmd.exe's only in a block, and this command is none.
std::wstring CommandProcessorFault(wchar_t c, bool quoted) {
    const std::wstring runner = L", which cmd.exe (running the .bat or .cmd program) ";
    if (c == L'%' || c == L'!') {
        return L"the tail holds \"" + std::wstring(1, c) + L"\"" + runner + L"expands even inside quotes";
    }
    if (c == L'\r' || c == L'\n') {
        return L"the tail holds a line break" + runner + L"ends its command at";
    }
    if (!quoted && std::wstring_view(L"&|<>^").find(c) != std::wstring_view::npos) {
        return L"the tail holds \"" + std::wstring(1, c) + L"\" outside quotes" + runner +
               L"takes as its own";
    }
    return {};
}

} // namespace

StartPlan PlanProgramStart(TokenKind kind, const std::wstring& commandPath, const std::wstring& arguments,
                           const std::wstring& systemFolder) {
    StartPlan plan;
    if (kind == TokenKind::kOrdinaryUser) {
        plan.method = StartMethod::kShell;
        return plan;
    }
    const ProgramType type = ProgramTypeOf(std::wstring_view(commandPath));
    if (systemFolder.empty() && (type == ProgramType::kInstallerPackage || type == ProgramType::kBatchFile)) {
        // Never a runner by a path that is not the system's.
        plan.refusal = L"the system folder, where its runner lies, is not known";
        return plan;
    }
    switch (type) {
    case ProgramType::kExecutable:
        plan.method = StartMethod::kProcess;
        plan.application = UsualFormWithin(commandPath, MAX_PATH);
        plan.commandLine = WithArguments(Quoted(commandPath), arguments);
        break;
    case ProgramType::kInstallerPackage:
        plan.method = StartMethod::kInstaller;
        plan.application = JoinPath(systemFolder, L"msiexec.exe");
        plan.commandLine = WithArguments(Quoted(plan.application) + L" /i " + Quoted(commandPath), arguments);
        break;
    case ProgramType::kBatchFile:
        plan.method = StartMethod::kCommandProcessor;
        plan.application = JoinPath(systemFolder, L"cmd.exe");
        // /s: the outer quotes go and everything between them is the command, as it stands.
        plan.commandLine =
            Quoted(plan.application) + L" /d /s /c " + Quoted(WithArguments(Quoted(commandPath), arguments));
        break;
    case ProgramType::kOther:
        plan.method = StartMethod::kRefused;
        plan.refusal = Quoted(NameOf(commandPath)) +
                       L" is not a program that an elevated or SYSTEM launcher starts (only " +
                       AsciiText<wchar_t>(kTypesStartedElevated) + L")";
        break;
    }
    return plan;
}

std::wstring TailFault(const std::wstring& commandPath, const std::wstring& packagedArguments,
                       const std::wstring& tail) {
    if (tail.empty() || ProgramTypeOf(std::wstring_view(commandPath)) != ProgramType::kBatchFile) {
        return {};
    }
    // cmd.exe reads the packaged arguments and the tail as one line: the quotes before the tail
    // decide what in it is quoted.
    const std::wstring line = JoinProgramArguments(packagedArguments, tail);
    const size_t tailStart = line.size() - tail.size();
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (i >= tailStart) {
            const std::wstring fault = CommandProcessorFault(c, quoted);
            if (!fault.empty()) {
                return fault;
            }
        }
        if (c == L'"') {
            quoted = !quoted;
        } else if (c == L'^' && !quoted) {
            ++i; // an escaped character, a quote included, is taken as it is
        }
    }
    return {};
}
