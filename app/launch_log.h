#pragma once
// The log an administrator reads after an unattended run (/log FILE): UTF-8 lines appended to the
// caller's file, each beginning with the UTC time. A log that cannot be opened or written is left
// out without a word: it never stops the launch or changes its outcome. Written from the main
// thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include <windows.h>

#include "win32/work_folder_security.h"

// value in decimal, with leading zeros up to width digits. The log's own, so that the launcher
// links no printf family for it (a tenth of its size).
std::wstring DecimalText(uint64_t value, size_t width = 1);

class LaunchLog {
  public:
    LaunchLog() = default;
    LaunchLog(const LaunchLog&) = delete;
    LaunchLog& operator=(const LaunchLog&) = delete;
    ~LaunchLog();

    // Opens path for appending, creating it if needed.
    //   ordinary user:      a link or other reparse point at the last component is refused, never
    //                       followed; the folders are the user's own business (same user, no
    //                       boundary).
    //   elevated or SYSTEM: the path is walked from its root and held to the protected rule
    //                       (win32/protected_log_file.h); what is created gets the work folder's
    //                       elevated descriptor (SYSTEM and Administrators full control, the user
    //                       read). ownerStandIn (a SID in SDDL form) is empty but in a build for
    //                       Wine, which reports every file as its user's.
    void Open(const std::wstring& path, TokenKind kind, const std::wstring& ownerStandIn = {});
    // One line: "YYYY-MM-DDTHH:MM:SS.mmmZ text"; line breaks in text become blanks.
    void Line(const std::wstring& text);
    // False without /log, or when the log could not be opened: then lines cost nothing to skip.
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
