// How the packaged program is started, for each kind of launcher and file type.
#include <string>

#include <windows.h>
#include <gtest/gtest.h>

#include <shellapi.h>

#include "app/program_start_plan.h"

namespace {

const std::wstring kSystem = L"C:\\Windows\\system32";
const std::wstring kWork = L"C:\\Windows\\SystemTemp\\{0123ABCD-4567-89EF-ABCD-0123456789AB}";

struct StartCase {
    const wchar_t* program; // inside the work folder
    TokenKind kind;
    bool hasMachineClass;
    StartMethod method;
    std::wstring application;
    std::wstring commandLine; // with the arguments "/x y"
};

const StartCase kCases[] = {
    // An ordinary user's launcher leaves it to the shell, whatever the type.
    {L"setup.exe", TokenKind::kOrdinaryUser, true, StartMethod::kShell, L"", L""},
    {L"setup.msi", TokenKind::kOrdinaryUser, true, StartMethod::kShell, L"", L""},
    {L"run.bat", TokenKind::kOrdinaryUser, true, StartMethod::kShell, L"", L""},
    {L"notes.tnk", TokenKind::kOrdinaryUser, false, StartMethod::kShell, L"", L""},
    // Elevated: the package decides, through the system's own programs by full path.
    {L"bin\\Setup.EXE", TokenKind::kElevatedOrSystem, true, StartMethod::kProcess,
     L"\\\\?\\" + kWork + L"\\bin\\Setup.EXE", L"\"" + kWork + L"\\bin\\Setup.EXE\" /x y"},
    {L"tool.com", TokenKind::kElevatedOrSystem, false, StartMethod::kProcess,
     L"\\\\?\\" + kWork + L"\\tool.com", L"\"" + kWork + L"\\tool.com\" /x y"},
    {L"setup.msi", TokenKind::kElevatedOrSystem, true, StartMethod::kInstaller, kSystem + L"\\msiexec.exe",
     L"\"" + kSystem + L"\\msiexec.exe\" /i \"" + kWork + L"\\setup.msi\" /x y"},
    {L"run.bat", TokenKind::kElevatedOrSystem, true, StartMethod::kCommandProcessor, kSystem + L"\\cmd.exe",
     L"\"" + kSystem + L"\\cmd.exe\" /d /s /c \"\"" + kWork + L"\\run.bat\" /x y\""},
    {L"RUN.CMD", TokenKind::kElevatedOrSystem, false, StartMethod::kCommandProcessor, kSystem + L"\\cmd.exe",
     L"\"" + kSystem + L"\\cmd.exe\" /d /s /c \"\"" + kWork + L"\\RUN.CMD\" /x y\""},
    {L"page.html", TokenKind::kElevatedOrSystem, true, StartMethod::kMachineClass, L"", L""},
    {L"notes.tnk", TokenKind::kElevatedOrSystem, false, StartMethod::kRefused, L"", L""},
    {L"README", TokenKind::kElevatedOrSystem, false, StartMethod::kRefused, L"", L""},
    // The type is the file name's: a dot in a folder name is not one.
    {L"v1.2\\README", TokenKind::kElevatedOrSystem, false, StartMethod::kRefused, L"", L""},
    {L"exe.bat\\tool.exe", TokenKind::kElevatedOrSystem, false, StartMethod::kProcess,
     L"\\\\?\\" + kWork + L"\\exe.bat\\tool.exe", L"\"" + kWork + L"\\exe.bat\\tool.exe\" /x y"},
};

TEST(ProgramStartPlan, DecisionTable) {
    for (const StartCase& test : kCases) {
        const std::wstring path = kWork + L"\\" + test.program;
        SCOPED_TRACE(testing::PrintToString(path));
        const StartPlan plan = PlanProgramStart(test.kind, path, L"/x y", kSystem, test.hasMachineClass);
        EXPECT_EQ(plan.method, test.method);
        EXPECT_EQ(plan.application, test.application);
        EXPECT_EQ(plan.commandLine, test.commandLine);
    }
}

// No packaged arguments: the command line carries none, not even a space.
TEST(ProgramStartPlan, EmptyArgumentsAddNothing) {
    const StartPlan process =
        PlanProgramStart(TokenKind::kElevatedOrSystem, kWork + L"\\a.exe", L"", kSystem, false);
    EXPECT_EQ(process.commandLine, L"\"" + kWork + L"\\a.exe\"");
    const StartPlan script =
        PlanProgramStart(TokenKind::kElevatedOrSystem, kWork + L"\\a.bat", L"", kSystem, false);
    EXPECT_EQ(script.commandLine, L"\"" + kSystem + L"\\cmd.exe\" /d /s /c \"\"" + kWork + L"\\a.bat\"\"");
}

// Under Wine, as on Windows, a command line of the plan is split into the arguments it was meant to
// carry: the program's own path first, then the packaged arguments as they stand.
TEST(ProgramStartPlan, CommandLineSplitsAsPlanned) {
    const StartPlan plan = PlanProgramStart(TokenKind::kElevatedOrSystem, kWork + L"\\two words.exe",
                                            L"\"a b\" c", kSystem, false);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(plan.commandLine.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::wstring(arguments[0]), kWork + L"\\two words.exe");
    EXPECT_EQ(std::wstring(arguments[1]), L"a b");
    EXPECT_EQ(std::wstring(arguments[2]), L"c");
    LocalFree(arguments);
}

} // namespace
