/*
 * Finds a failure's exit code by comparing its whole message text, and lets the build decide
 * whether a code or 0 is reported.
 */
#include "app/exit_code.h"

#include "app/start_program.h"
#include "package/extract.h"

uint32_t ExitCodeForMessage(const std::wstring& message) {
    if (message == kCannotOpenDataFileMessage) {
        return kExitCannotOpenDataFile;
    }
    if (message == kCorruptDataFileMessage) {
        return kExitCorruptDataFile;
    }
    if (message == kCannotStartProcessMessage) {
        return kExitCannotStartProcess;
    }
    // Any text that equals none of the three ends here.
    return kExitCannotCreateTempFiles;
}

int ReportedExitCode(uint32_t code) {
#ifdef TARNWICK_EXIT_CODES
    // Windows exit codes are 32-bit unsigned; the int carries the same bits.
    return static_cast<int>(code);
#else
    (void)code;
    return 0;
#endif
}
