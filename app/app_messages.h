#pragma once
// Private messages of the launch sequence; each is posted at most once per run, lParam 0.
#include <windows.h>

constexpr UINT WM_APP_START = WM_APP + 100;        // start-up -> main window
constexpr UINT WM_APP_EXTRACT_DONE = WM_APP + 101; // worker -> progress dialog; wParam 1 success, 0 failure
constexpr UINT WM_APP_PROCESS_DONE = WM_APP + 102; // wait thread -> main window
