#include "app/start_program.h"

#include <string>

#include <shellapi.h>

#include "app/app_messages.h"
#include "app/detached_thread.h"
#include "app/exit_code.h"
#include "app/launcher_state.h"
#include "app/main_wnd.h"
#include "app/program_start_plan.h"
#include "package/launch_phases.h"
#include "win32/long_path.h"
#include "win32/win_holders.h"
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
// that unpacking put in the work folder is handed to it.
bool NamesUnpackedFile(const std::wstring& commandPath, const std::wstring& workFolderPath) {
    if (workFolderPath.empty()) {
        return false;
    }
    const std::wstring inside = JoinPath(workFolderPath, L"");
    if (commandPath.size() <= inside.size() || commandPath.compare(0, inside.size(), inside) != 0) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(commandPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

namespace {

// The machine's own class of the file's type, HKLM\Software\Classes\<ProgID>, never the user's:
// open for the shell to find the command in. Null when the machine has none.
HKEY OpenMachineClass(const std::wstring& type) {
    if (type.empty()) {
        return nullptr;
    }
    const std::wstring classes = L"Software\\Classes\\";
    wchar_t progId[256];
    DWORD size = sizeof progId;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, (classes + type).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, progId,
                     &size) != ERROR_SUCCESS ||
        progId[0] == L'\0') {
        return nullptr;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (classes + progId).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length != 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// The work folder as the program's current folder: in its usual form while it fits the limit that
// programs expect of one; longer, in the "\\?\" form, which a system with long paths enabled takes
// and others refuse (the start then fails instead of running the program elsewhere).
std::wstring CurrentFolderForProgram(const std::wstring& workFolderPath) {
    return workFolderPath.size() < MAX_PATH - 1 ? workFolderPath : LongPathForm(workFolderPath);
}

HANDLE StartThroughShell(HKEY machineClass) {
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    if (machineClass != nullptr) {
        request.fMask |= SEE_MASK_CLASSKEY;
        request.hkeyClass = machineClass;
    }
    request.lpFile = g_launcher.commandPath.c_str();
    // Empty arguments pass no parameter string at all.
    request.lpParameters =
        g_launcher.commandArguments.empty() ? nullptr : g_launcher.commandArguments.c_str();
    const std::wstring currentFolder = CurrentFolderForProgram(g_launcher.workFolderPath);
    request.lpDirectory = currentFolder.c_str();
    request.nShow = SW_SHOW;
    if (!ShellExecuteExW(&request)) {
        return nullptr;
    }
    return request.hProcess;
}

// No handle of the launcher's is inherited; the program gets its own console if it is a console
// program, as from the shell. It is put into the job before it runs its first instruction.
HANDLE StartProcess(const StartPlan& plan, const ProgramJob& job) {
    std::wstring commandLine = plan.commandLine;
    const std::wstring currentFolder = CurrentFolderForProgram(g_launcher.workFolderPath);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(plan.application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       CREATE_SUSPENDED, nullptr, currentFolder.c_str(), &startup, &process) == 0) {
        return nullptr;
    }
    // Not adopted (a job of the launcher's own that allows none inside): the program alone is waited for.
    job.Adopt(process.hProcess);
    const bool resumed = ResumeThread(process.hThread) != static_cast<DWORD>(-1);
    CloseHandle(process.hThread);
    if (!resumed) {
        TerminateProcess(process.hProcess, kExitProgramCodeUnknown);
        CloseHandle(process.hProcess);
        return nullptr;
    }
    return process.hProcess;
}

HANDLE StartByPlan(const ProgramJob& job) {
    HKEY machineClass = nullptr;
    if (g_launcher.tokenKind != TokenKind::kOrdinaryUser) {
        machineClass = OpenMachineClass(FileTypeOf(g_launcher.commandPath));
    }
    const StartPlan plan =
        PlanProgramStart(g_launcher.tokenKind, g_launcher.commandPath, g_launcher.commandArguments,
                         SystemFolder(), machineClass != nullptr);
    HANDLE process = nullptr;
    switch (plan.method) {
    case StartMethod::kShell:
        process = StartThroughShell(nullptr);
        break;
    case StartMethod::kMachineClass:
        process = StartThroughShell(machineClass);
        break;
    case StartMethod::kProcess:
    case StartMethod::kInstaller:
    case StartMethod::kCommandProcessor:
        process = StartProcess(plan, job);
        break;
    case StartMethod::kRefused:
        break;
    }
    if (machineClass != nullptr) {
        RegCloseKey(machineClass);
    }
    return process;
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
