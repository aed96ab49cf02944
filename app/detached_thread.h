#pragma once
// A thread that nobody joins: its handle is closed at once, so it goes away by itself when done.
#include <windows.h>

// False when the thread could not be created; the routine then never runs.
bool StartDetachedThread(LPTHREAD_START_ROUTINE routine, void* argument);
