/*
 * Rules out session 0 first, then lets the window station's visible flag decide; a failed session
 * query just moves on to that second test.
 */
#include "app/audience.h"

#include <windows.h>

bool AnybodyCanSee() {
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0) {
        return false; // session 0 has no desktop that anybody sees
    }
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    const HWINSTA station = GetProcessWindowStation();
    if (station == nullptr ||
        !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), &needed)) {
        return true;
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}
