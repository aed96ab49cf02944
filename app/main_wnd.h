#pragma once
// The hidden main window: it drives the launch sequence from the main thread's message loop and
// is destroyed exactly once, which ends that loop. The window finds its object through the
// pointer-sized slot at index 0 of its extra window memory.
#include <windows.h>

#include "app/program_job.h"

inline constexpr wchar_t kMainWndClassName[] = L"TarnwickMainWnd";

class CMainWnd {
  public:
    // Destroys the window if it still exists.
    virtual ~CMainWnd();

    // WM_APP_START: runs the extraction (in the progress dialog unless /quiet), or refuses an invalid
    // command line, or shows the help.
    void OnStart();

    // The extraction's result (kProgressSucceeded or kProgressFailed): starts the packaged program or
    // shows the error. Without the dialog, WM_APP_EXTRACT_DONE brings it to this window.
    void OnExtractDone(INT_PTR result);

    HWND window = nullptr;    // set on WM_NCCREATE, emptied on WM_NCDESTROY
    HANDLE process = nullptr; // the packaged program; closed by the wait thread
    ProgramJob job;           // the program and what it starts
};

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
