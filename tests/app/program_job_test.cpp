// The program's job: which of its processes keep the launch waiting. The processes are copies of
// job_child.exe placed in and around a work folder; which process started which is told by the
// starting process itself (its exit code is the id that CreateProcessW gave it), not by the job.
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "app/program_job.h"
#include "tests/win32/temp_tree.h"
#include "win32/work_folder.h"
#include "win32/work_folder_hold.h"
#include "win32/work_root.h"

namespace {

struct PathCase {
    const wchar_t* path;
    const wchar_t* folder;
    bool below;
};

TEST(PathLiesBelowTest, Table) {
    const PathCase cases[] = {
        {L"\\\\?\\C:\\T\\{G}\\a.exe", L"\\\\?\\C:\\T\\{G}\\", true},
        {L"\\\\?\\C:\\T\\{G}\\sub\\deeper\\a.exe", L"\\\\?\\C:\\T\\{G}\\", true},
        {L"\\\\?\\c:\\t\\{g}\\A.EXE", L"\\\\?\\C:\\T\\{G}\\", true},
        {L"\\\\?\\C:\\T\\\u00e4\\a.exe", L"\\\\?\\C:\\T\\\u00c4\\", true},
        {L"\\\\?\\C:\\T\\{G}x\\a.exe", L"\\\\?\\C:\\T\\{G}\\", false}, // a sibling with the same beginning
        {L"\\\\?\\C:\\T\\{G}\\", L"\\\\?\\C:\\T\\{G}\\", false},       // the folder itself
        {L"\\\\?\\C:\\T\\{G}\\a.exe", L"\\\\?\\C:\\T\\{G}", false},    // a folder without its backslash
        {L"\\\\?\\C:\\T\\{G}\\a.exe", L"", false},
        {L"\\\\?\\D:\\T\\{G}\\a.exe", L"\\\\?\\C:\\T\\{G}\\", false},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(PathLiesBelow(c.path, c.folder), c.below) << testing::PrintToString(std::wstring(c.path));
    }
}

constexpr DWORD kWaitMs = 30000;

std::wstring OwnFolder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return path.substr(0, path.rfind(L'\\'));
}

std::wstring Upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

// A work folder in a fresh root, with a sibling whose name begins with the work folder's and a
// folder outside; copies of job_child.exe in each.
class ProgramJobTest : public RemoveTreeTest {
  protected:
    void SetUp() override {
        RemoveTreeTest::SetUp();
        MakeFolder(root_);
        // Created and held as a launch holds its work folder.
        workRoot_ = OpenWorkRoot(TokenKind::kOrdinaryUser, root_);
        ASSERT_TRUE(workRoot_.IsOpen());
        const std::wstring name = MakeGuidName();
        ASSERT_TRUE(hold_.Create(workRoot_.Handle(), name, nullptr));
        work_ = root_ + L"\\" + name;
        for (const std::wstring& folder :
             {work_ + L"\\sub", work_ + L"\\sub\\deeper", work_ + L"x", root_ + L"\\outside"}) {
            MakeFolder(folder);
        }
        const std::wstring child = OwnFolder() + L"\\job_child.exe";
        for (const std::wstring& copy :
             {work_ + L"\\program.exe", work_ + L"\\stage.exe", work_ + L"\\sub\\deeper\\stage.exe",
              work_ + L"x\\stage.exe", root_ + L"\\outside\\program.exe", root_ + L"\\outside\\stage.exe"}) {
            ASSERT_TRUE(CopyFileW(child.c_str(), copy.c_str(), TRUE)) << GetLastError();
        }
        folder_ = hold_.Get();
    }
    void TearDown() override {
        for (const HANDLE process : started_) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, kWaitMs);
            }
            CloseHandle(process);
        }
        for (const HANDLE event : events_) {
            CloseHandle(event);
        }
        hold_.Release();
        RemoveTreeTest::TearDown();
    }

    // A named event, not set, that the test's processes wait for.
    std::wstring MakeEvent() {
        const std::wstring name = L"Local\\tarnwick-job-test-" + MakeGuidName();
        events_.push_back(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        return name;
    }
    static void Set(const std::wstring& name) {
        const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
        ASSERT_NE(event, nullptr);
        SetEvent(event);
        CloseHandle(event);
    }

    // Starts exe with arguments into the job as the launcher does: suspended, adopted, resumed.
    HANDLE StartInJob(const ProgramJob& job, const std::wstring& exe, const std::wstring& arguments) {
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        EXPECT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                   nullptr, work_.c_str(), &startup, &process))
            << GetLastError();
        EXPECT_TRUE(job.Adopt(process.hProcess)) << GetLastError();
        EXPECT_TRUE(job.Adopt(process.hProcess)) << "adopted twice";
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        started_.push_back(process.hProcess);
        return process.hProcess;
    }

    // The id that the ended process gave as its exit code; the process of that id is kept to be
    // ended after the test.
    DWORD StartedId(HANDLE starter) {
        EXPECT_EQ(WaitForSingleObject(starter, kWaitMs), WAIT_OBJECT_0);
        DWORD id = 0;
        GetExitCodeProcess(starter, &id);
        const HANDLE started = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
        if (started != nullptr) {
            started_.push_back(started);
        }
        return id;
    }

    WorkRoot workRoot_;
    WorkFolderHold hold_;
    std::wstring work_;
    HANDLE folder_ = INVALID_HANDLE_VALUE; // the held work folder
    std::vector<HANDLE> started_;
    std::vector<HANDLE> events_;
};

struct StageCase {
    const wchar_t* what;
    const wchar_t* program; // relative to the work folder's root; W stands for the work folder's name
    const wchar_t* stage;
    bool leaves; // the stage asks to break away from the job
    bool waited;
};

// Where the program lies, what it starts and returns, and whether the launch waits for that.
const StageCase kStageCases[] = {
    {L"a stage beside the program", L"W\\program.exe", L"W\\stage.exe", false, true},
    {L"a stage deep in the work folder", L"W\\program.exe", L"W\\sub\\deeper\\stage.exe", false, true},
    {L"a stage named in other letters' case", L"W\\program.exe", L"W\\STAGE.EXE", false, true},
    {L"a program outside that starts a stage inside", L"outside\\program.exe", L"W\\stage.exe", false, true},
    {L"a stage outside", L"W\\program.exe", L"outside\\stage.exe", false, false},
    {L"a stage in a sibling whose name begins the same", L"W\\program.exe", L"Wx\\stage.exe", false, false},
    {L"a stage that breaks away from the job", L"W\\program.exe", L"W\\stage.exe", true, false},
};

TEST_F(ProgramJobTest, WhichStagesAreWaitedFor) {
    const std::wstring workName = work_.substr(root_.size() + 1);
    const auto place = [&](const std::wstring& relative) {
        std::wstring path = root_ + L"\\" + workName + relative.substr(1);
        return relative == L"W\\STAGE.EXE" ? Upper(path)
               : relative[0] == L'W'       ? path
                                           : root_ + L"\\" + relative;
    };
    for (const bool byHandle : {true, false}) {
        for (const StageCase& c : kStageCases) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.what)) +
                         (byHandle ? " (held folder)" : " (path)"));
            ProgramJob job;
            ASSERT_TRUE(job.Create(byHandle ? folder_ : INVALID_HANDLE_VALUE, work_));
            const std::wstring release = MakeEvent();
            const HANDLE program = StartInJob(job, place(c.program),
                                              L"spawn \"" + place(c.stage) + L"\" " + release +
                                                  (c.leaves ? L" leave" : L" stay"));
            const DWORD stage = StartedId(program);
            ASSERT_NE(stage, 0u) << "the stage started";

            const HANDLE next = job.NextInWorkFolder();
            EXPECT_EQ(next != nullptr ? GetProcessId(next) : 0, c.waited ? stage : 0);
            if (next != nullptr) {
                CloseHandle(next);
            }
            Set(release);
            const HANDLE ended = started_.back();
            EXPECT_EQ(WaitForSingleObject(ended, kWaitMs), WAIT_OBJECT_0);
            EXPECT_EQ(job.NextInWorkFolder(), nullptr) << "nothing left once the stage has ended";
        }
    }
}

// The program itself, while it runs from the work folder, is one of them.
TEST_F(ProgramJobTest, TheRunningProgramIsFound) {
    ProgramJob job;
    ASSERT_TRUE(job.Create(folder_, work_));
    const std::wstring release = MakeEvent();
    const HANDLE program = StartInJob(job, work_ + L"\\program.exe", L"wait " + release);
    const HANDLE next = job.NextInWorkFolder();
    EXPECT_EQ(next != nullptr ? GetProcessId(next) : 0, GetProcessId(program));
    if (next != nullptr) {
        CloseHandle(next);
    }
    Set(release);
    EXPECT_EQ(WaitForSingleObject(program, kWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(job.NextInWorkFolder(), nullptr);
}

// A stage that a waited-for stage starts while it is waited for is found at the next look: the
// wait goes on through the chain and ends when its last process has.
TEST_F(ProgramJobTest, TheWaitFollowsAChainOfStages) {
    ProgramJob job;
    ASSERT_TRUE(job.Create(folder_, work_));
    const std::wstring first = MakeEvent();
    const std::wstring second = MakeEvent();
    const HANDLE relay = StartInJob(job, work_ + L"\\program.exe",
                                    L"relay \"" + work_ + L"\\stage.exe\" " + first + L" " + second);
    std::vector<DWORD> waited;
    WaitForWorkFolderProcesses(job, [&](HANDLE process) {
        waited.push_back(GetProcessId(process));
        if (waited.size() <= 2) {
            Set(waited.size() == 1 ? first : second);
        }
        EXPECT_EQ(WaitForSingleObject(process, kWaitMs), WAIT_OBJECT_0);
    });
    DWORD stage = 0;
    GetExitCodeProcess(relay, &stage);
    EXPECT_EQ(waited, (std::vector<DWORD>{GetProcessId(relay), stage}));
}

// Without a job (none could be made) nothing is found and nothing can be adopted.
TEST_F(ProgramJobTest, NoJobFindsNothing) {
    ProgramJob job;
    EXPECT_FALSE(job.Create(INVALID_HANDLE_VALUE, L""));
    EXPECT_FALSE(job.Adopt(GetCurrentProcess()));
    EXPECT_EQ(job.NextInWorkFolder(), nullptr);
}

} // namespace
