// How the packaged program is started, for each kind of launcher and file type.
#include <string>

#include <windows.h>
#include <gtest/gtest.h>

#include <shellapi.h>

#include "app/command_line.h"
#include "app/program_environment.h"
#include "app/program_start_plan.h"

namespace {

const std::wstring kSystem = L"C:\\Windows\\system32";
const std::wstring kWork = L"C:\\Windows\\SystemTemp\\{0123ABCD-4567-89EF-ABCD-0123456789AB}";

struct StartCase {
    const wchar_t* program; // inside the work folder
    TokenKind kind;
    StartMethod method;
    std::wstring application;
    std::wstring commandLine; // with the arguments "/x y"
};

// Every type but the system's own runners' is refused elevated, whatever class the machine has for
// it (machine classes are no longer used: their commands are found and expanded with what the user
// controls), and so is a name without a type.
const StartCase kCases[] = {
    // An ordinary user's launcher leaves it to the shell, whatever the type.
    {L"setup.exe", TokenKind::kOrdinaryUser, StartMethod::kShell, L"", L""},
    {L"setup.msi", TokenKind::kOrdinaryUser, StartMethod::kShell, L"", L""},
    {L"run.bat", TokenKind::kOrdinaryUser, StartMethod::kShell, L"", L""},
    {L"notes.tnk", TokenKind::kOrdinaryUser, StartMethod::kShell, L"", L""},
    // Elevated: the package decides, through the system's own programs by full path; the
    // application name in its usual form, as it fits MAX_PATH.
    {L"bin\\Setup.EXE", TokenKind::kElevatedOrSystem, StartMethod::kProcess, kWork + L"\\bin\\Setup.EXE",
     L"\"" + kWork + L"\\bin\\Setup.EXE\" /x y"},
    {L"tool.com", TokenKind::kElevatedOrSystem, StartMethod::kProcess, kWork + L"\\tool.com",
     L"\"" + kWork + L"\\tool.com\" /x y"},
    {L"setup.msi", TokenKind::kElevatedOrSystem, StartMethod::kInstaller, kSystem + L"\\msiexec.exe",
     L"\"" + kSystem + L"\\msiexec.exe\" /i \"" + kWork + L"\\setup.msi\" /x y"},
    {L"run.bat", TokenKind::kElevatedOrSystem, StartMethod::kCommandProcessor, kSystem + L"\\cmd.exe",
     L"\"" + kSystem + L"\\cmd.exe\" /d /s /c \"\"" + kWork + L"\\run.bat\" /x y\""},
    {L"RUN.CMD", TokenKind::kElevatedOrSystem, StartMethod::kCommandProcessor, kSystem + L"\\cmd.exe",
     L"\"" + kSystem + L"\\cmd.exe\" /d /s /c \"\"" + kWork + L"\\RUN.CMD\" /x y\""},
    {L"page.html", TokenKind::kElevatedOrSystem, StartMethod::kRefused, L"", L""},
    {L"site.url", TokenKind::kElevatedOrSystem, StartMethod::kRefused, L"", L""},
    {L"settings.REG", TokenKind::kElevatedOrSystem, StartMethod::kRefused, L"", L""},
    {L"script.ps1", TokenKind::kElevatedOrSystem, StartMethod::kRefused, L"", L""},
    {L"README", TokenKind::kElevatedOrSystem, StartMethod::kRefused, L"", L""},
    {L"setup.exe.txt", TokenKind::kElevatedOrSystem, StartMethod::kRefused, L"", L""},
    // The type is the file name's: a dot in a folder name is not one.
    {L"v1.2\\README", TokenKind::kElevatedOrSystem, StartMethod::kRefused, L"", L""},
    {L"exe.bat\\tool.exe", TokenKind::kElevatedOrSystem, StartMethod::kProcess,
     kWork + L"\\exe.bat\\tool.exe", L"\"" + kWork + L"\\exe.bat\\tool.exe\" /x y"},
};

TEST(ProgramStartPlan, DecisionTable) {
    for (const StartCase& test : kCases) {
        const std::wstring path = kWork + L"\\" + test.program;
        SCOPED_TRACE(testing::PrintToString(path));
        const StartPlan plan = PlanProgramStart(test.kind, path, L"/x y", kSystem);
        EXPECT_EQ(plan.method, test.method);
        EXPECT_EQ(plan.application, test.application);
        EXPECT_EQ(plan.commandLine, test.commandLine);
        if (test.method == StartMethod::kRefused) {
            // The log names the file and what would have started.
            const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
            EXPECT_NE(plan.refusal.find(L"\"" + name + L"\""), std::wstring::npos) << plan.refusal;
            EXPECT_NE(plan.refusal.find(L".exe, .com, .msi, .bat and .cmd"), std::wstring::npos)
                << plan.refusal;
        } else {
            EXPECT_EQ(plan.refusal, L"");
        }
    }
}

// The application name keeps its usual form up to 259 characters (MAX_PATH with the NUL) and takes
// the "\\?\" form beyond, which the system then reads as it is.
TEST(ProgramStartPlan, ApplicationNameFormAtMaxPath) {
    for (const size_t length : {size_t{MAX_PATH - 1}, size_t{MAX_PATH}, size_t{MAX_PATH + 40}}) {
        std::wstring path = kWork + L"\\";
        path += std::wstring(length - path.size() - 4, L'a') + L".exe";
        ASSERT_EQ(path.size(), length);
        const StartPlan plan = PlanProgramStart(TokenKind::kElevatedOrSystem, path, L"", kSystem);
        EXPECT_EQ(plan.application, length < MAX_PATH ? path : L"\\\\?\\" + path) << length;
        EXPECT_EQ(plan.commandLine, L"\"" + path + L"\"") << length;
    }
}

// Without the system folder, the system's runners are never looked for elsewhere.
TEST(ProgramStartPlan, NoSystemFolderNoRunner) {
    for (const wchar_t* program : {L"setup.msi", L"run.bat", L"run.cmd"}) {
        const StartPlan plan =
            PlanProgramStart(TokenKind::kElevatedOrSystem, kWork + L"\\" + program, L"", L"");
        EXPECT_EQ(plan.method, StartMethod::kRefused) << program;
        EXPECT_EQ(plan.application, L"") << program;
        EXPECT_NE(plan.refusal, L"") << program;
    }
    EXPECT_EQ(PlanProgramStart(TokenKind::kElevatedOrSystem, kWork + L"\\a.exe", L"", L"").method,
              StartMethod::kProcess);
}

// No packaged arguments: the command line carries none, not even a space.
TEST(ProgramStartPlan, EmptyArgumentsAddNothing) {
    const StartPlan process =
        PlanProgramStart(TokenKind::kElevatedOrSystem, kWork + L"\\a.exe", L"", kSystem);
    EXPECT_EQ(process.commandLine, L"\"" + kWork + L"\\a.exe\"");
    const StartPlan script = PlanProgramStart(TokenKind::kElevatedOrSystem, kWork + L"\\a.bat", L"", kSystem);
    EXPECT_EQ(script.commandLine, L"\"" + kSystem + L"\\cmd.exe\" /d /s /c \"\"" + kWork + L"\\a.bat\"\"");
}

// Under Wine, as on Windows, a command line of the plan is split into the arguments it was meant to
// carry: the program's own path first, then the packaged arguments as they stand.
TEST(ProgramStartPlan, CommandLineSplitsAsPlanned) {
    const StartPlan plan =
        PlanProgramStart(TokenKind::kElevatedOrSystem, kWork + L"\\two words.exe", L"\"a b\" c", kSystem);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(plan.commandLine.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::wstring(arguments[0]), kWork + L"\\two words.exe");
    EXPECT_EQ(std::wstring(arguments[1]), L"a b");
    EXPECT_EQ(std::wstring(arguments[2]), L"c");
    LocalFree(arguments);
}

struct TailCase {
    const wchar_t* program;
    const wchar_t* packaged;
    const wchar_t* tail;
    const wchar_t* refused; // what the reason names; nullptr: the tail is taken
};

// What cmd.exe would read as its own in a .bat or .cmd program's tail, and what it would not.
const TailCase kTails[] = {
    {L"run.bat", L"", L"a & b", L"\"&\" outside quotes"},
    {L"run.bat", L"", L"a|b", L"\"|\" outside quotes"},
    {L"run.bat", L"", L"a > C:\\x", L"\">\" outside quotes"},
    {L"run.bat", L"", L"a < C:\\x", L"\"<\" outside quotes"},
    {L"run.bat", L"", L"a ^& b", L"\"^\" outside quotes"},
    {L"RUN.CMD", L"/S", L"a&b", L"\"&\" outside quotes"},
    // Expansion comes before quotes, and so do line breaks.
    {L"run.bat", L"", L"\"%PATH%\"", L"\"%\""},
    {L"run.bat", L"", L"\"a!b!\"", L"\"!\""},
    {L"run.bat", L"", L"\"a\nb\"", L"line break"},
    {L"run.bat", L"", L"a\r", L"line break"},
    // Quoted, they are the program's.
    {L"run.bat", L"", L"\"a & b\" \"c|d\" \"<e>\" \"^\"", nullptr},
    {L"run.bat", L"", L"(x) /key=ABC-123 \"\" 'q'", nullptr},
    // The packaged arguments' quotes count: one left open covers the tail, an escaped one does not.
    {L"run.bat", L"\"open", L"a & b\"", nullptr},
    {L"run.bat", L"\"closed\"", L"a & b", L"\"&\" outside quotes"},
    {L"run.bat", L"^\"", L"a & b", L"\"&\" outside quotes"},
    // The packaged arguments are the package's own, checked by nobody but its maker.
    {L"run.bat", L"a & b", L"c", nullptr},
    {L"run.bat", L"x", L"", nullptr},
    // Other programs' command lines are not cmd.exe's.
    {L"setup.exe", L"", L"a & b %X% !Y!", nullptr},
    {L"setup.msi", L"", L"A=1 & b", nullptr},
    {L"run.bat.txt", L"", L"a & b", nullptr},
};

TEST(ProgramStartPlan, TailFaultTable) {
    for (const TailCase& test : kTails) {
        SCOPED_TRACE(
            testing::PrintToString(std::wstring(test.program) + L" " + test.packaged + L" -- " + test.tail));
        const std::wstring fault = TailFault(kWork + L"\\" + test.program, test.packaged, test.tail);
        if (test.refused == nullptr) {
            EXPECT_EQ(fault, L"");
        } else {
            EXPECT_NE(fault.find(test.refused), std::wstring::npos) << testing::PrintToString(fault);
            EXPECT_NE(fault.find(L"cmd.exe"), std::wstring::npos) << testing::PrintToString(fault);
        }
    }
}

// The system's own cmd.exe, run by the plan's command line under the test's own folder, is the
// reference: a tail that TailFault takes reaches the batch file's %* exactly as it was given, and a
// refused "&" would indeed have run a command of its own.
class CommandProcessorReference : public testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"tarnwick-tail-reference";
        CreateDirectoryW(folder_.c_str(), nullptr);
        wchar_t system[MAX_PATH] = {};
        system_ = std::wstring(system, GetSystemDirectoryW(system, MAX_PATH));
        // The arguments as cmd.exe hands them to the batch file, written by a file redirection in
        // front of the command, which no argument can reach.
        Write(L"echo.bat", "@>\"%~dp0args.txt\" echo %*\r\n");
    }
    void TearDown() override {
        for (const wchar_t* name : {L"echo.bat", L"args.txt", L"planted.txt"}) {
            DeleteFileW((folder_ + L"\\" + name).c_str());
        }
        RemoveDirectoryW(folder_.c_str());
    }

    void Write(const wchar_t* name, const std::string& text) const {
        const HANDLE file = CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    std::string Read(const wchar_t* name) const {
        const HANDLE file = CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return "(none)";
        }
        std::string text(65536, '\0');
        DWORD read = 0;
        ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
        CloseHandle(file);
        text.resize(read);
        return text;
    }

    // Runs echo.bat as the plan would, with the packaged arguments and the tail joined; false when
    // cmd.exe could not be run.
    bool Run(const std::wstring& packaged, const std::wstring& tail) const {
        DeleteFileW((folder_ + L"\\args.txt").c_str());
        DeleteFileW((folder_ + L"\\planted.txt").c_str());
        const StartPlan plan = PlanProgramStart(TokenKind::kElevatedOrSystem, folder_ + L"\\echo.bat",
                                                JoinProgramArguments(packaged, tail), system_);
        std::wstring commandLine = plan.commandLine;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(plan.application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                            CREATE_NO_WINDOW, nullptr, folder_.c_str(), &startup, &process)) {
            return false;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }

    std::wstring folder_;
    std::wstring system_;
};

TEST_F(CommandProcessorReference, TakenTailsReachTheBatchFileAsGiven) {
    const struct {
        const wchar_t* packaged;
        const wchar_t* tail;
        const char* expected; // %* as echo writes it
    } taken[] = {
        {L"", L"\"a & b\" \"c|d\" \"<e>\" \"^\"", "\"a & b\" \"c|d\" \"<e>\" \"^\"\r\n"},
        {L"/S", L"(x) /key=ABC-123 'q'", "/S (x) /key=ABC-123 'q'\r\n"},
        {L"\"open", L"a & b\"", "\"open a & b\"\r\n"},
    };
    for (const auto& test : taken) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(test.packaged) + L" -- " + test.tail));
        ASSERT_EQ(TailFault(folder_ + L"\\echo.bat", test.packaged, test.tail), L"");
        ASSERT_TRUE(Run(test.packaged, test.tail));
        EXPECT_EQ(Read(L"args.txt"), test.expected);
        EXPECT_EQ(Read(L"planted.txt"), "(none)");
    }
}

// What the refusals guard against: an "&" outside quotes, and a variable expanded inside quotes whose
// value (which an elevated launcher's environment may take from the user) closes the quote.
TEST_F(CommandProcessorReference, RefusedTailsWouldRunACommand) {
    SetEnvironmentVariableW(L"TARNWICK_TAIL_VALUE", L"x\" & echo planted>planted.txt&rem \"");
    for (const wchar_t* tail : {L"x & echo planted>planted.txt", L"\"%TARNWICK_TAIL_VALUE%\""}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(tail)));
        ASSERT_NE(TailFault(folder_ + L"\\echo.bat", L"", tail), L"");
        ASSERT_TRUE(Run(L"", tail));
        EXPECT_EQ(Read(L"planted.txt"), "planted\r\n");
    }
    SetEnvironmentVariableW(L"TARNWICK_TAIL_VALUE", nullptr);
}

// A block as GetEnvironmentStringsW gives it, from "NAME=value" entries.
std::wstring Block(std::initializer_list<const wchar_t*> entries) {
    std::wstring block;
    for (const wchar_t* entry : entries) {
        block += entry;
        block += L'\0';
    }
    return block + L'\0';
}

TEST(ProgramEnvironment, TempAndTmpReplacedOnceEach) {
    const std::wstring folder = kWork + L"\\~temp";
    const std::wstring given = Block({L"=C:=C:\\Users\\a", L"Path=C:\\Windows", L"temp=C:\\Users\\a\\Temp",
                                      L"TMP=C:\\Users\\a\\Temp", L"TEMP=C:\\again", L"tmpdir=keep",
                                      L"ALLUSERSPROFILE=C:\\ProgramData", L"Zeta=1", L"TE=2"});
    const std::wstring expected =
        Block({L"=C:=C:\\Users\\a", L"ALLUSERSPROFILE=C:\\ProgramData", L"Path=C:\\Windows", L"TE=2",
               (L"TEMP=" + folder).c_str(), (L"TMP=" + folder).c_str(), L"tmpdir=keep", L"Zeta=1"});
    EXPECT_EQ(EnvironmentWithTemp(given.c_str(), folder), expected);
    EXPECT_EQ(EnvironmentWithTemp(Block({}).c_str(), folder),
              Block({(L"TEMP=" + folder).c_str(), (L"TMP=" + folder).c_str()}));
}

// This process's own block: every entry but TEMP and TMP comes back unchanged.
TEST(ProgramEnvironment, OwnBlockKeptButTemp) {
    wchar_t* const own = GetEnvironmentStringsW();
    ASSERT_NE(own, nullptr);
    // With a NUL in front, every entry is found between two.
    std::wstring result(1, L'\0');
    result += EnvironmentWithTemp(own, L"C:\\w\\~temp");
    size_t entriesSeen = 0;
    for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        if (_wcsnicmp(entry, L"TEMP=", 5) == 0 || _wcsnicmp(entry, L"TMP=", 4) == 0) {
            continue;
        }
        ++entriesSeen;
        EXPECT_NE(result.find(std::wstring(1, L'\0') + text + L'\0'), std::wstring::npos) << text;
    }
    FreeEnvironmentStringsW(own);
    EXPECT_GT(entriesSeen, 0u);
    EXPECT_NE(result.find(std::wstring(1, L'\0') + L"TEMP=C:\\w\\~temp" + L'\0'), std::wstring::npos);
    EXPECT_EQ(result.substr(result.size() - 2), std::wstring(2, L'\0'));
}

} // namespace
