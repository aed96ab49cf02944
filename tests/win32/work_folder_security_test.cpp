// The work folder's security descriptor for each kind of token, checked as text, as the system reads
// it back, and by creating a folder and a file below it. (Wine makes descriptors up from Unix modes,
// so what was set on a folder cannot be read back from the folder itself.)
#include <string>

#include <windows.h>
#include <gtest/gtest.h>

#include <objbase.h>
#include <sddl.h>

#include "tests/win32/temp_tree.h"
#include "win32/work_folder_security.h"

namespace {

constexpr wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

struct SddlCase {
    TokenKind kind;
    const wchar_t* expected;
};

const SddlCase kSddlCases[] = {
    {TokenKind::kOrdinaryUser,
     L"D:P(A;OICI;FA;;;S-1-5-21-1004336348-1177238915-682003330-1001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
    {TokenKind::kElevatedOrSystem,
     L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;S-1-5-21-1004336348-1177238915-682003330-1001)"
     L"S:(ML;OICI;NW;;;HI)"},
};

TEST(WorkFolderSddl, OneDescriptorPerTokenKind) {
    for (const SddlCase& c : kSddlCases) {
        EXPECT_EQ(WorkFolderSddl(c.kind, kUser), c.expected);
    }
}

// The system parses each form into a protected descriptor with the entries asked for: no access
// list entry is inherited from the temporary folder, and all of them reach what is created below.
TEST(WorkFolderSddl, SystemReadsEachFormAsMeant) {
    for (const SddlCase& c : kSddlCases) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.expected, SDDL_REVISION_1,
                                                                         &descriptor, nullptr))
            << GetLastError();
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
        EXPECT_NE(control & SE_DACL_PROTECTED, 0);
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
        ASSERT_TRUE(present && dacl != nullptr);
        EXPECT_EQ(dacl->AceCount, 3);
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACE_HEADER* ace = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
            EXPECT_EQ(ace->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                      OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        }
        LocalFree(descriptor);
    }
}

TEST(KindOfToken, ThisProcessMatchesItsElevation) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
    const std::wstring user = TokenUserSid(token);
    EXPECT_EQ(user.rfind(L"S-1-", 0), 0u) << testing::PrintToString(user);
    if (elevation.TokenIsElevated != 0 || user == L"S-1-5-18") {
        EXPECT_EQ(KindOfToken(token), TokenKind::kElevatedOrSystem);
    }
    CloseHandle(token);
}

// What the launcher creates with either descriptor can be filled and read back by this process.
TEST(WorkFolderSecurity, FolderAndWhatIsBelowItStayUsable) {
    for (const TokenKind kind : {TokenKind::kOrdinaryUser, TokenKind::kElevatedOrSystem}) {
        const WorkFolderSecurity security(kind);
        ASSERT_NE(security.Get(), nullptr);
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.Get(), FALSE};
        const std::wstring folder = FreshTempPath(L"sd");
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), &attributes)) << GetLastError();
        const std::wstring file = folder + L"\\inside.txt";
        HANDLE written = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(written, INVALID_HANDLE_VALUE) << GetLastError();
        DWORD count = 0;
        EXPECT_TRUE(WriteFile(written, "x", 1, &count, nullptr));
        CloseHandle(written);
        HANDLE read =
            CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(read, INVALID_HANDLE_VALUE) << GetLastError();
        CloseHandle(read);
        EXPECT_TRUE(DeleteFileW(file.c_str()));
        EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
    }
}

} // namespace
