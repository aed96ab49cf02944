// The elevated launch log's walk against the real Windows APIs under Wine: links on the way and at
// the end, a hard-linked file, a folder that others may add to, the path forms taken and refused,
// and what is created with its descriptor read back. Wine cannot make links, so the
// win32_log_fixture test makes host symbolic and hard links; Wine reports every file as owned and
// fully controlled by the user who runs it, so that user stands in for SYSTEM and Administrators.
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include "tests/win32/temp_tree.h"
#include "win32/protected_log_file.h"
#include "win32/win_holders.h"
#include "win32/work_folder_security.h"

namespace {

std::wstring Fixture() {
    const std::string unixPath = TARNWICK_LOG_FIXTURE;
    return L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
}

std::wstring ProcessUserSid() {
    OwnedHandle token;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()));
    return TokenUserSid(token.Get());
}

// The descriptor and the stand-in a launch passes.
class LogWalk : public RemoveTreeTest {
  protected:
    void SetUp() override {
        RemoveTreeTest::SetUp();
        ASSERT_TRUE(ConvertStringSidToSidW(ProcessUserSid().c_str(), &user_));
        ASSERT_NE(security_.Get(), nullptr);
        ASSERT_TRUE(Exists(Fixture() + L"\\logs"))
            << "no log fixture: the win32_log_fixture test makes it (run through ctest)";
    }
    void TearDown() override {
        LocalFree(user_);
        RemoveTreeTest::TearDown();
    }
    HANDLE Open(const std::wstring& path, bool standIn = true) {
        return OpenProtectedLogFile(path, security_.Get(), standIn ? user_ : nullptr);
    }
    PSID user_ = nullptr;
    WorkFolderSecurity security_{TokenKind::kElevatedOrSystem};
};

std::string Contents(const std::wstring& path) {
    const OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    std::string text(4096, '\0');
    DWORD read = 0;
    if (!file.IsOpen() ||
        ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) == 0) {
        return "(cannot be read)";
    }
    text.resize(read);
    return text;
}

// The descriptor as GetSecurityInfo reads it back, in SDDL.
std::wstring DaclText(const std::wstring& path) {
    const OwnedFile entry(CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!entry.IsOpen() || GetSecurityInfo(entry.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"(cannot be read)";
    }
    LocalText text;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, text.Put(), nullptr);
    LocalFree(descriptor);
    return text.Get() != nullptr ? text.Get() : L"(none)";
}

struct RefusedPath {
    const wchar_t* path;      // below the fixture
    const wchar_t* untouched; // below the fixture: must not exist afterwards, or keep its one line
    const char* why;
};

// What the fixture holds: logs/ (the user's own folder, entries 755), target/other.txt (one line),
// logs/hard.log (a second name of target/other.txt), logs/file_link.log (a symbolic link to it),
// logs/folder.log (a folder), linked (a symbolic link to target/), open/ (777: everyone may add).
const RefusedPath kRefused[] = {
    {L"\\linked\\setup.log", L"\\target\\setup.log", "a link to a folder on the way"},
    {L"\\linked\\new\\setup.log", L"\\target\\new", "a link on the way to a folder to create"},
    {L"\\logs\\hard.log", L"\\target\\other.txt", "an existing file with a second name"},
    {L"\\logs\\file_link.log", L"\\target\\other.txt", "a link as the last name"},
    {L"\\logs\\folder.log", L"\\logs\\folder.log\\x", "a folder as the log"},
    {L"\\open\\setup.log", L"\\open\\setup.log", "a folder that everyone may add to"},
};

TEST_F(LogWalk, RefusesLinksHardLinksFoldersAndOpenFolders) {
    for (const RefusedPath& test : kRefused) {
        const std::wstring untouched = Fixture() + test.untouched;
        const bool existed = Exists(untouched);
        const HANDLE file = Open(Fixture() + test.path);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << test.why;
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        if (existed) {
            EXPECT_EQ(Contents(untouched), "one\n") << test.why;
        } else {
            EXPECT_FALSE(Exists(untouched)) << test.why;
        }
    }
}

// Only full drive letter paths are walked; what does not name a file on a drive is refused.
TEST_F(LogWalk, PathForms) {
    const std::wstring logs = Fixture() + L"\\logs";
    const struct {
        std::wstring path;
        bool taken;
        const char* why;
    } cases[] = {
        {logs + L"\\setup.log", true, "a drive letter path"},
        {L"\\\\server\\share\\setup.log", false, "a share"},
        {L"\\\\?\\" + logs + L"\\setup.log", false, "the \\\\?\\ form"},
        {L"\\\\.\\" + logs + L"\\setup.log", false, "the \\\\.\\ form"},
        {L"NUL", false, "a device name"},
        {logs + L"\\CON", false, "a device name in a folder"},
        {logs + L"\\a*.log", false, "a wildcard"},
        {logs + L"\\setup.log:hidden", false, "a named stream"},
        {logs + L"\\", false, "no file name"},
        {L"Z:\\", false, "the root itself"},
    };
    for (const auto& test : cases) {
        const HANDLE file = Open(test.path);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, test.taken) << test.why;
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetFileType(file), DWORD{FILE_TYPE_DISK});
            CloseHandle(file);
        }
    }
    DeleteFileW((logs + L"\\setup.log").c_str());
}

// A first install: the folders and the file are created, each with the protected descriptor,
// which Wine keeps as its file modes: SYSTEM and the user (its Administrators), nobody else.
TEST_F(LogWalk, CreatesMissingFoldersAndTheFileProtected) {
    MakeFolder(root_);
    const std::wstring path = root_ + L"\\MyProduct\\Logs\\setup.log";
    {
        const OwnedFile file(Open(path));
        ASSERT_TRUE(file.IsOpen()) << GetLastError();
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file.Get(), "line\r\n", 6, &written, nullptr));
    }
    {
        const OwnedFile again(Open(path)); // and appended to on the next launch
        ASSERT_TRUE(again.IsOpen()) << GetLastError();
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(again.Get(), "more\r\n", 6, &written, nullptr));
    }
    EXPECT_EQ(Contents(path), "line\r\nmore\r\n");
    const std::wstring user = ProcessUserSid();
    for (const std::wstring& made : {root_ + L"\\MyProduct", root_ + L"\\MyProduct\\Logs", path}) {
        const std::wstring dacl = DaclText(made);
        EXPECT_EQ(dacl.find(L";;;WD)"), std::wstring::npos)
            << "nobody else: " << testing::PrintToString(dacl);
        EXPECT_NE(dacl.find(L";;;SY)"), std::wstring::npos) << testing::PrintToString(dacl);
        EXPECT_NE(dacl.find(L";;;" + user + L")"), std::wstring::npos) << testing::PrintToString(dacl);
    }
    // The folder the test made (the user's, everyone may read) is only walked through.
    EXPECT_NE(DaclText(root_).find(L";;;WD)"), std::wstring::npos);
}

// A relative path is made full against the current folder first.
TEST_F(LogWalk, RelativePathAgainstTheCurrentFolder) {
    MakeFolder(root_);
    wchar_t before[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, before);
    ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
    const HANDLE file = Open(L"sub\\setup.log");
    SetCurrentDirectoryW(before);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    EXPECT_TRUE(Exists(root_ + L"\\sub\\setup.log"));
}

// The shipped rule, without Wine's stand-in: a folder owned and controlled by a user is refused,
// and nothing is created in it.
TEST_F(LogWalk, FolderOfAUserIsRefusedWithoutTheStandIn) {
    MakeFolder(root_);
    EXPECT_EQ(Open(root_ + L"\\setup.log", false), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Exists(root_ + L"\\setup.log"));
    EXPECT_EQ(Open(root_ + L"\\made\\setup.log", false), INVALID_HANDLE_VALUE)
        << "a created folder is its creator's under Wine: refused too";
}

TEST(SplitLogPath, DriveRootAndNames) {
    std::wstring root;
    std::vector<std::wstring> names;
    ASSERT_TRUE(SplitLogPath(L"c:\\ProgramData\\.\\MyProduct\\x\\..\\setup.log", root, names));
    EXPECT_EQ(root, L"c:\\");
    EXPECT_EQ(names, (std::vector<std::wstring>{L"ProgramData", L"MyProduct", L"setup.log"}));
    ASSERT_TRUE(SplitLogPath(L"C:\\a\\b.", root, names)) << "the trailing dot goes, as CreateFileW drops it";
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b"}));
    for (const wchar_t* bad : {L"C:\\a\\b \\c", L"C:\\a\\\x01", L"C:\\a|b", L"C:\\a\"b", L""}) {
        EXPECT_FALSE(SplitLogPath(bad, root, names)) << testing::PrintToString(std::wstring(bad));
    }
}

} // namespace
