// Test builds only, never shipped: the worker thread holds, before the extraction, until the
// end-to-end test lets it go, so the test can press keys at the progress dialog while the work is
// certainly running. Named events, suffixed with the launcher's process id, which either side may
// create first:
//   Local\tarnwick-work-held-PID      set here once the worker holds
//   Local\tarnwick-work-release-PID   set by the test (ui_probe's release step) to let it go
//   Local\tarnwick-work-fence-PID     set each time the dialog's thread takes the registered
//                                     message "tarnwick-work-fence" from its queue: everything
//                                     posted to the dialog before it has been handled by then
#include "app/work_hold.h"

#include <string>

namespace {

// Only so that a test that died before releasing does not leave the launcher behind for good.
constexpr DWORD kLongestHoldMs = 600000;

UINT g_fenceMessage = 0;
HANDLE g_fence = nullptr;

// Runs on the dialog's thread as its message loop takes each message from the queue.
LRESULT CALLBACK SeeFence(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == g_fenceMessage) {
        SetEvent(g_fence);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HANDLE MakeEvent(const wchar_t* which, BOOL manualReset) {
    const std::wstring name =
        std::wstring(L"Local\\tarnwick-work-") + which + L"-" + std::to_wstring(GetCurrentProcessId());
    return CreateEventW(nullptr, manualReset, FALSE, name.c_str());
}

} // namespace

void HoldWorkBeforeExtraction(HWND dialog) {
    g_fenceMessage = RegisterWindowMessageW(L"tarnwick-work-fence");
    g_fence = MakeEvent(L"fence", FALSE);
    const HANDLE held = MakeEvent(L"held", TRUE);
    const HANDLE release = MakeEvent(L"release", TRUE);
    const HHOOK hook =
        g_fence == nullptr || g_fenceMessage == 0
            ? nullptr
            : SetWindowsHookExW(WH_GETMESSAGE, SeeFence, nullptr, GetWindowThreadProcessId(dialog, nullptr));
    // Without all of them the work runs unheld, and the test, which never sees the held event, fails.
    if (hook != nullptr && held != nullptr && release != nullptr) {
        SetEvent(held);
        WaitForSingleObject(release, kLongestHoldMs);
    }
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    for (const HANDLE event : {held, release}) {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
    // g_fence stays open: the hook may still be running on the dialog's thread.
}
