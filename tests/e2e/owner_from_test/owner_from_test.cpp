// The owner rule of the sweep taken from the test: TARNWICK_TEST_LEFTOVER_OWNER names the SID (SDDL
// form) whose markers and folders the sweep acts on; unset, the token's default owner as shipped.
#include <string>

#include <windows.h>

#include "app/leftover_owner.h"
#include "app/leftovers.h"

std::wstring LeftoverOwner() {
    wchar_t sid[256];
    const DWORD length = GetEnvironmentVariableW(L"TARNWICK_TEST_LEFTOVER_OWNER", sid, 256);
    return length != 0 && length < 256 ? std::wstring(sid, length) : TokenDefaultOwner();
}
