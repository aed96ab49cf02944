#include "app/start_program.h"

#include <string>

#include <shellapi.h>

#include "app/app_messages.h"
#include "app/detached_thread.h"
#include "app/exit_code.h"
#include "app/launcher_state.h"
#include "app/main_wnd.h"
#include "app/program_environment.h"
#include "app/program_start_plan.h"
#include "package/launch_phases.h"
#include "package/program_type.h"
#include "win32/long_path.h"
#include "win32/nt_relative_open.h"
#include "win32/win_holders.h"
#include "win32/windows_error_text.h"
#include "win32/work_folder.h"

namespace {

// The program first, whose exit code is the launch's; then whatever still runs from the work folder.
template <class Wait> void WaitForProgramAndStages(CMainWnd& mainWnd, Wait wait) {
    wait(mainWnd.process);
    DWORD programExitCode = 0;
    g_launcher.exitCode =
        GetExitCodeProcess(mainWnd.process, &programExitCode) ? programExitCode : kExitProgramCodeUnknown;
    CloseHandle(mainWnd.process);
    WaitForWorkFolderProcesses(mainWnd.job, wait);
}

// Used only when no wait thread could be made: the main thread waits itself, still serving its
// messages, so that the work folder is never removed under the running program.
void WaitOnThisThread(CMainWnd& mainWnd) {
    bool quitSeen = false;
    WPARAM quitCode = 0;
    WaitForProgramAndStages(mainWnd, [&quitSeen, &quitCode](HANDLE process) {
        while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    // Handed on to the main loop once the wait has ended.
                    quitSeen = true;
                    quitCode = message.wParam;
                    continue;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    });
    PostMessageW(mainWnd.window, WM_APP_PROCESS_DONE, 0, 0);
    if (quitSeen) {
        PostQuitMessage(static_cast<int>(quitCode));
    }
}

// The shell would take a missing name as a search (another extension, another folder): only a file
// that unpacking put in the work folder is handed to it. Otherwise the reason is noted for the log.
bool NamesUnpackedFile(const std::wstring& commandPath, const std::wstring& workFolderPath) {
    const std::wstring inside = workFolderPath.empty() ? std::wstring() : JoinPath(workFolderPath, L"");
    if (inside.empty() || commandPath.size() <= inside.size() ||
        commandPath.compare(0, inside.size(), inside) != 0) {
        g_launcher.failureReason = L"the program does not lie in the work folder";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(commandPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        g_launcher.failureReason = WindowsErrorText(GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        g_launcher.failureReason = L"the program is a folder";
        return false;
    }
    return true;
}

} // namespace

namespace {

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length != 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// The work folder as the program's current folder: in its usual form while it fits the limit that
// programs expect of one; longer, in the "\\?\" form, which a system with long paths enabled takes
// and others refuse (the start then fails instead of running the program elsewhere).
std::wstring CurrentFolderForProgram(const std::wstring& workFolderPath) {
    return UsualFormWithin(workFolderPath, MAX_PATH - 1);
}

HANDLE StartThroughShell() {
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.lpFile = g_launcher.commandPath.c_str();
    // Empty arguments pass no parameter string at all.
    request.lpParameters =
        g_launcher.commandArguments.empty() ? nullptr : g_launcher.commandArguments.c_str();
    const std::wstring currentFolder = CurrentFolderForProgram(g_launcher.workFolderPath);
    request.lpDirectory = currentFolder.c_str();
    request.nShow = SW_SHOW;
    if (!ShellExecuteExW(&request)) {
        g_launcher.failureReason = WindowsErrorText(GetLastError());
        return nullptr;
    }
    if (request.hProcess == nullptr) {
        g_launcher.failureReason = L"the shell started no process for it (it may have handed the file to a "
                                   L"program that was already running)";
    }
    return request.hProcess;
}

// The folder that the program's TEMP and TMP name, created by name in the held work folder (no link
// on the work folder's path can send it elsewhere) with the work folder's protection, inherited, and
// removed with it. Its path; empty, with the reason noted, when it cannot be made.
std::wstring MakeProgramTempFolder() {
    const std::wstring name = AsciiText<wchar_t>(kProgramTempFolderName);
    if (!g_launcher.workFolder.IsHeld()) {
        g_launcher.failureReason = L"the work folder is not held, so its \"" + name + L"\" cannot be made";
        return {};
    }
    const HANDLE folder =
        CreateEntryInFolder(g_launcher.workFolder.Get(), name, EntryKind::kFolder, FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        g_launcher.failureReason =
            error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                ? L"the package holds \"" + name + L"\", the name of the program's temporary folder"
                : L"the program's temporary folder \"" + name + L"\" cannot be made: " +
                      WindowsErrorText(error);
        return {};
    }
    CloseHandle(folder);
    return JoinPath(g_launcher.workFolderPath, name);
}

// The launcher's own environment with TEMP and TMP in the work folder; empty when that folder cannot
// be made (the reason is noted).
std::wstring ProgramEnvironment() {
    const std::wstring tempFolder = MakeProgramTempFolder();
    if (tempFolder.empty()) {
        return {};
    }
    wchar_t* const own = GetEnvironmentStringsW();
    std::wstring block = EnvironmentWithTemp(own, tempFolder);
    if (own != nullptr) {
        FreeEnvironmentStringsW(own);
    }
    return block;
}

// No handle of the launcher's is inherited; the program gets its own console if it is a console
// program, as from the shell. It is put into the job before it runs its first instruction.
HANDLE StartProcess(const StartPlan& plan, const ProgramJob& job) {
    std::wstring environment = ProgramEnvironment();
    if (environment.empty()) {
        return nullptr;
    }
    std::wstring commandLine = plan.commandLine;
    const std::wstring currentFolder = CurrentFolderForProgram(g_launcher.workFolderPath);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(plan.application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, environment.data(),
                       currentFolder.c_str(), &startup, &process) == 0) {
        g_launcher.failureReason = WindowsErrorText(GetLastError());
        return nullptr;
    }
    // Not adopted (a job of the launcher's own that allows none inside): the program alone is waited for.
    job.Adopt(process.hProcess);
    const bool resumed = ResumeThread(process.hThread) != static_cast<DWORD>(-1);
    CloseHandle(process.hThread);
    if (!resumed) {
        g_launcher.failureReason = WindowsErrorText(GetLastError());
        TerminateProcess(process.hProcess, kExitProgramCodeUnknown);
        CloseHandle(process.hProcess);
        return nullptr;
    }
    return process.hProcess;
}

HANDLE StartByPlan(const ProgramJob& job) {
    const StartPlan plan = PlanProgramStart(g_launcher.tokenKind, g_launcher.commandPath,
                                            g_launcher.commandArguments, SystemFolder());
    switch (plan.method) {
    case StartMethod::kShell:
        return StartThroughShell();
    case StartMethod::kProcess:
    case StartMethod::kInstaller:
    case StartMethod::kCommandProcessor:
        return StartProcess(plan, job);
    case StartMethod::kRefused:
        break;
    }
    g_launcher.failureReason = plan.refusal;
    return nullptr;
}

} // namespace

bool StartPackagedProgram(CMainWnd& mainWnd) {
    if (!NamesUnpackedFile(g_launcher.commandPath, g_launcher.workFolderPath)) {
        return false;
    }
    // Without a job (none could be made) the program alone is waited for.
    mainWnd.job.Create(g_launcher.workFolder.Get(), g_launcher.workFolderPath);
    const HANDLE process = StartByPlan(mainWnd.job);
    if (process == nullptr) {
        return false;
    }
    // The shell starts the program running, so it is adopted only now: what it starts in its first
    // moments, before this line, is not in the job and not waited for. The processes it starts
    // later, a second stage after its own work, are.
    mainWnd.job.Adopt(process);
    MarkLaunchPhase(LaunchPhase::kProgramStarted);
    mainWnd.process = process;
    if (!StartDetachedThread(WaitThreadProc, &mainWnd)) {
        WaitOnThisThread(mainWnd);
    }
    return true;
}

DWORD WINAPI WaitThreadProc(void* argument) {
    auto* const mainWnd = static_cast<CMainWnd*>(argument);
    WaitForProgramAndStages(*mainWnd, [](HANDLE process) { WaitForSingleObject(process, INFINITE); });
    PostMessageW(mainWnd->window, WM_APP_PROCESS_DONE, 0, 0);
    return 0;
}
