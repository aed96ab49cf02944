#pragma once
// Native functions looked up in ntdll, which every process has loaded before its first instruction:
// no import entry, so the executable's import table keeps to the known DLLs.
#include <windows.h>

// Null when this ntdll has no function of that name.
template <class Function> Function FindInNtdll(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}
