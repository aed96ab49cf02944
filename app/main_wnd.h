#pragma once
// The hidden main window: it drives the launch sequence from the main thread's message loop and
// is destroyed exactly once, which ends that loop. The window finds its object through the
// pointer-sized slot at index 0 of its extra window memory.
#include <windows.h>

inline constexpr wchar_t kMainWndClassName[] = L"TarnwickMainWnd";

class CMainWnd {
  public:
    // Destroys the window if it still exists.
    virtual ~CMainWnd();

    // WM_APP_START: runs the progress dialog, then starts the packaged program or shows the error.
    void OnStart();

    HWND window = nullptr;    // set on WM_NCCREATE, emptied on WM_NCDESTROY
    HANDLE process = nullptr; // the packaged program; closed by the wait thread
};

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
