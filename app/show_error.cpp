#include "app/show_error.h"

#include "app/launcher_state.h"
#include "app/main_wnd.h"
#include "app/message_text.h"

int ShowError(const std::wstring& message) {
    const HWND owner = g_launcher.mainWnd != nullptr ? g_launcher.mainWnd->window : nullptr;
    const std::wstring text = ExpandConfigName(message, g_launcher.dataFileName);
    return MessageBoxW(owner, text.c_str(), g_launcher.baseName.c_str(), MB_OK);
}
