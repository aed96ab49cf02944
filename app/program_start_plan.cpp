/*
 * Works out how the packaged program is to be started, without starting anything itself. The token
 * kind is looked at first: an ordinary user's plan is just the shell method. Otherwise the file
 * type picks the method, and for the methods that use CreateProcessW the plan also gets the full
 * path of what runs and a quoted command line.
 */
#include "app/program_start_plan.h"

#include <cwctype>

#include "win32/long_path.h"
#include "win32/work_folder.h"

namespace {

bool SameTypeAs(const std::wstring& type, const wchar_t* known) {
    const std::wstring expected = known;
    if (type.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < type.size(); ++i) {
        // Only type is lowered, so known has to be given in lower case: ".EXE" matches L".exe".
        if (std::towlower(type[i]) != expected[i]) {
            return false;
        }
    }
    return true;
}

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

} // namespace

std::wstring FileTypeOf(const std::wstring& path) {
    const size_t nameStart = path.find_last_of(L"\\/:");
    const size_t dot = path.rfind(L'.');
    // A dot before the last separator belongs to a folder: in C:\a.b\setup the dot is at 4 and the
    // separator at 6, so there is no type.
    if (dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart)) {
        return {};
    }
    return path.substr(dot);
}

StartPlan PlanProgramStart(TokenKind kind, const std::wstring& commandPath, const std::wstring& arguments,
                           const std::wstring& systemFolder, bool hasMachineClass) {
    StartPlan plan;
    if (kind == TokenKind::kOrdinaryUser) {
        plan.method = StartMethod::kShell;
        return plan;
    }
    const std::wstring type = FileTypeOf(commandPath);
    if (SameTypeAs(type, L".exe") || SameTypeAs(type, L".com")) {
        plan.method = StartMethod::kProcess;
        plan.application = LongPathForm(commandPath);
        plan.commandLine = WithArguments(Quoted(commandPath), arguments);
    } else if (SameTypeAs(type, L".msi")) {
        plan.method = StartMethod::kInstaller;
        plan.application = JoinPath(systemFolder, L"msiexec.exe");
        // Built from plan.application, which therefore has to be set first.
        plan.commandLine = WithArguments(Quoted(plan.application) + L" /i " + Quoted(commandPath), arguments);
    } else if (SameTypeAs(type, L".bat") || SameTypeAs(type, L".cmd")) {
        // For C:\w\a.bat with the arguments x y, what follows /c is ""C:\w\a.bat" x y", the inner
        // quotes keeping a path with spaces in one piece.
        plan.method = StartMethod::kCommandProcessor;
        plan.application = JoinPath(systemFolder, L"cmd.exe");
        // /s: the outer quotes go and everything between them is the command, as it stands.
        plan.commandLine =
            Quoted(plan.application) + L" /d /s /c " + Quoted(WithArguments(Quoted(commandPath), arguments));
    } else {
        // A name without a type ends up here too, as "" matches none of the types above.
        plan.method = hasMachineClass ? StartMethod::kMachineClass : StartMethod::kRefused;
    }
    return plan;
}
