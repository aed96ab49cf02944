#pragma once
// The log an administrator reads after an unattended run (/log FILE): UTF-8 lines appended to the
// caller's file, each beginning with the UTC time. A log that cannot be opened or written is left
// out without a word: it never stops the launch or changes its outcome. Written from the main
// thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include <windows.h>

// value in decimal, with leading zeros up to width digits. The log's own, so that the launcher
// links no printf family for it (a tenth of its size).
std::wstring DecimalText(uint64_t value, size_t width = 1);

class LaunchLog {
  public:
    LaunchLog() = default;
    LaunchLog(const LaunchLog&) = delete;
    LaunchLog& operator=(const LaunchLog&) = delete;
    ~LaunchLog();

    // Opens path for appending, creating it if needed. A link or other reparse point at the last
    // component is refused, never followed: the caller chooses the folder, and whoever can write
    // there must not be able to redirect the launcher's writes.
    void Open(const std::wstring& path);
    // One line: "YYYY-MM-DDTHH:MM:SS.mmmZ text"; line breaks in text become blanks.
    void Line(const std::wstring& text);
    // False without /log, or when the log could not be opened: then lines cost nothing to skip.
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
