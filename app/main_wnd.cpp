#include "app/main_wnd.h"

#include "app/app_messages.h"
#include "app/exit_code.h"
#include "app/launcher_state.h"
#include "app/progress_dlg.h"
#include "app/show_error.h"
#include "app/start_program.h"
#include "package/launch_phases.h"
#include "res/resource.h"

CMainWnd::~CMainWnd() {
    if (window != nullptr) {
        DestroyWindow(window);
    }
}

void CMainWnd::OnStart() {
    const HWND owner = g_launcher.mainWnd != nullptr ? g_launcher.mainWnd->window : nullptr;
    const INT_PTR result =
        DialogBoxParamW(g_launcher.instance, MAKEINTRESOURCEW(IDD_PROGRESS), owner, ProgressDlgProc, 0);
    if (result == kProgressSucceeded) {
        if (StartPackagedProgram(*this)) {
            return; // the window stays until WM_APP_PROCESS_DONE
        }
        g_launcher.exitCode = kExitCannotStartProcess;
        ShowError(kCannotStartProcessMessage);
    } else if (!g_launcher.errorText.empty()) {
        g_launcher.exitCode = ExitCodeForMessage(g_launcher.errorText);
        ShowError(g_launcher.errorText);
    } else {
        g_launcher.exitCode = kExitStartupFailed; // the progress dialog could not be shown
    }
    DestroyWindow(window);
}

namespace {

void AttachOnCreate(HWND window, LPARAM lParam) {
    auto* const object = static_cast<CMainWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(object));
    object->window = window;
}

} // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        AttachOnCreate(window, lParam);
    }
    auto* const object = reinterpret_cast<CMainWnd*>(GetWindowLongPtrW(window, 0));
    if (object == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_APP_START:
        object->OnStart();
        return 0;
    case WM_APP_PROCESS_DONE:
        MarkLaunchPhase(LaunchPhase::kProgramEnded);
        DestroyWindow(object->window);
        return 0;
    default: {
        const LRESULT result = DefWindowProcW(object->window, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            object->window = nullptr;
        }
        return result;
    }
    }
}
