/*
 * A failure is expanded and recorded before anything decides whether a box appears, so a launch
 * that shows none still leaves its record; without a main window the box has no owner.
 */
#include "app/show_error.h"

#include "app/launch_record.h"
#include "app/launch_settings.h"
#include "app/launcher_state.h"
#include "app/main_wnd.h"
#include "app/message_text.h"

int ShowError(const std::wstring& message) {
    const std::wstring text = ExpandConfigName(message, g_launcher.dataFileName);
    RecordFailure(text);
    return ShowMessage(text);
}

int ShowMessage(const std::wstring& text) {
    if (!MessageBoxesShown()) {
        return IDOK;
    }
    const HWND owner = g_launcher.mainWnd != nullptr ? g_launcher.mainWnd->window : nullptr;
    return MessageBoxW(owner, text.c_str(), g_launcher.baseName.c_str(), MB_OK);
}
