#pragma once
// Starting the packaged program from the work folder and waiting for it to end.
#include <windows.h>

class CMainWnd;

// Starts the command through the shell (default verb, the work folder as current folder, no UI of
// the shell's own) and hands the process to a wait thread. False when the command path does not
// name an existing file inside the work folder (the shell is not called then), when the start
// failed or gave no process handle; nothing is waited for then.
bool StartPackagedProgram(CMainWnd& mainWnd);

// Wait thread body; argument is the CMainWnd. Waits for the process, keeps its exit code as the
// launch's, closes its handle, waits until no process of the program's job runs from the work
// folder (app/program_job.h) and posts WM_APP_PROCESS_DONE to the main window as its last action.
DWORD WINAPI WaitThreadProc(void* argument);
