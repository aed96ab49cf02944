#pragma once
// The point at the start of the worker thread, before the extraction, where a test build can hold
// the work while the progress dialog is up. The shipped launcher links work_hold.cpp, which
// returns at once; the end-to-end tests' held-work launcher links one that waits for the test.
#include <windows.h>

void HoldWorkBeforeExtraction(HWND dialog);
