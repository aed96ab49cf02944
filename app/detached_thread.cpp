/*
 * Starts a thread without waiting for it, so argument must stay valid until routine has finished
 * with it.
 */
#include "app/detached_thread.h"

bool StartDetachedThread(LPTHREAD_START_ROUTINE routine, void* argument) {
    const HANDLE thread = CreateThread(nullptr, 0, routine, argument, 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    CloseHandle(thread);
    return true;
}
