// The launch log: appended, not replaced; one UTF-8 line per entry, each with the UTC time; and a
// log that cannot be opened writes nothing and fails nothing.
#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "app/launch_log.h"

namespace {

// GetTempPathW returns a path that ends in a backslash, so the name is appended without one.
std::wstring ScratchFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Binary mode keeps "\r\n" as two bytes, which the expected text relies on. A file that cannot be
// opened reads as an empty string.
std::string Contents(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LaunchLog, AppendsTimestampedUtf8Lines) {
    const std::wstring path = ScratchFile(L"tarnwick-launch-log-test.log");
    {
        std::ofstream earlier(path.c_str(), std::ios::binary | std::ios::trunc);
        earlier << "earlier run\r\n";
    }
    {
        LaunchLog log;
        log.Open(path, TokenKind::kOrdinaryUser);
        log.Line(L"Cannot open Setup_data.\r\nExtract all of the zip file to run this program.");
        log.Line(L"work folder: C:\\Temp\\\u00c9t\u00e9 \u03a9");
    }
    const std::string text = Contents(path);
    DeleteFileW(path.c_str());
    const std::string stamp = "\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z ";
    EXPECT_TRUE(std::regex_match(
        text, std::regex("earlier run\r\n" + stamp +
                         "Cannot open Setup_data\\. Extract all of the zip file to run "
                         "this program\\.\r\n" +
                         stamp + "work folder: C:\\\\Temp\\\\\xc3\x89t\xc3\xa9 \xce\xa9\r\n")))
        << text;
}

// The width is a minimum filled with leading zeros: 7 at width 2 gives "07", while 12345 at width
// 3 keeps its five digits. The largest value needs 20 digits.
TEST(LaunchLog, DecimalText) {
    const struct {
        uint64_t value;
        size_t width;
        const wchar_t* text;
    } cases[] = {{0, 1, L"0"},         {7, 2, L"07"},      {2026, 4, L"2026"},
                 {12345, 3, L"12345"}, {3010, 1, L"3010"}, {UINT64_MAX, 1, L"18446744073709551615"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalText(c.value, c.width), c.text) << c.value;
    }
}

TEST(LaunchLog, UnopenableLogWritesNothing) {
    const std::wstring folder = ScratchFile(L"tarnwick-launch-log-missing-folder");
    LaunchLog log;
    log.Open(folder + L"\\setup.log", TokenKind::kOrdinaryUser);
    log.Line(L"not written");
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Elevated, the log is walked and its folders made; without Wine's stand-in for the owner (Wine
// reports every file as the user's) the same path is refused and nothing is written.
TEST(LaunchLog, ElevatedLogIsCreatedWithItsFolders) {
    const std::wstring folder = ScratchFile(L"tarnwick-launch-log-elevated");
    const std::wstring path = folder + L"\\made\\setup.log";
    std::wstring user;
    {
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
        user = TokenUserSid(token);
        CloseHandle(token);
    }
    {
        LaunchLog refused;
        refused.Open(path, TokenKind::kElevatedOrSystem);
        EXPECT_FALSE(refused.IsOpen());
    }
    {
        LaunchLog log;
        log.Open(path, TokenKind::kElevatedOrSystem, user);
        EXPECT_TRUE(log.IsOpen());
        log.Line(L"first");
    }
    const std::string text = Contents(path);
    DeleteFileW(path.c_str());
    RemoveDirectoryW((folder + L"\\made").c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d{4}-\\d{2}-\\d{2}T[0-9:.]{12}Z first\r\n"))) << text;
}

} // namespace
