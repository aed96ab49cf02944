#pragma once
// The modal "Getting ready..." dialog (template 129). It starts the worker thread when it opens and
// ends only on the worker's WM_APP_EXTRACT_DONE: Escape, Alt+F4 and the close command do nothing,
// so the extraction cannot be cancelled half-way.
#include <windows.h>

// Dialog results.
constexpr INT_PTR kProgressSucceeded = 1;
constexpr INT_PTR kProgressFailed = 2;

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Worker thread body; argument is the window that gets the result: the dialog's, or the main
// window's when no dialog is shown. Runs the extraction in its own multithreaded COM apartment and
// reports by posting WM_APP_EXTRACT_DONE as its last action.
DWORD WINAPI WorkerThreadProc(void* argument);

// No worker thread could be started: the launch fails as an extraction that could not create its
// temporary files (nothing has been created, so there is nothing to remove).
void NoteWorkerNotStarted();
