// Where launches unpack and how the work folder is held: the root for each kind of launcher, the
// protected-root rule on descriptors, and the hold from creation to removal, against the real
// Windows APIs under Wine.
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include <sddl.h>

#include "tests/win32/temp_tree.h"
#include "win32/nt_relative_open.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"
#include "win32/work_folder_hold.h"
#include "win32/work_root.h"

namespace {

struct DescriptorCase {
    const wchar_t* sddl;
    bool protectedRoot;
    const char* why;
};

// SY SYSTEM, BA Administrators, BU Users, WD Everyone, CO Creator Owner; a user and TrustedInstaller.
#define STAND_IN L"S-1-5-21-1-2-3-1001"
#define TRUSTED_INSTALLER L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
const DescriptorCase kDescriptors[] = {
    {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, "SYSTEM and Administrators only"},
    {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)", true, "users may only read and list"},
    {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)", true,
     "inherit-only: not the folder's own"},
    {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(D;OICI;FA;;;BU)", true, "a deny entry takes rights away"},
    {L"O:BUD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false, "owned by someone else"},
    {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;0x100002;;;BU)", false, "users may add files"},
    {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;0x100004;;;BU)", false, "users may add folders"},
    {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;0x100040;;;BU)", false, "users may delete children"},
    {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;WD;;;WD)", false, "everyone may rewrite the access list"},
    {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;GA;;;BU)", false, "generic all for users"},
    {L"O:SY", false, "no access list given"},
    {L"O:" TRUSTED_INSTALLER L"D:P(A;OICI;FA;;;" TRUSTED_INSTALLER L")(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)",
     true, "TrustedInstaller owns and changes it"},
    {L"O:" STAND_IN L"D:P(A;OICI;FA;;;SY)", false, "owned by a user who is no stand-in"},
    {L"O:SYD:P(A;OICI;FA;;;" STAND_IN L")", false, "changed by a user who is no stand-in"},
};

// The same descriptors with STAND_IN trusted as Wine's owner of everything: only those two change.
TEST(WorkRoot, StandInCountsAsTrusted) {
    PSID standIn = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(STAND_IN, &standIn));
    for (const DescriptorCase& test : kDescriptors) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(test.sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        const bool aboutStandIn = std::wstring(test.sddl).find(STAND_IN) != std::wstring::npos;
        EXPECT_EQ(IsProtectedRootDescriptor(descriptor, standIn), test.protectedRoot || aboutStandIn)
            << test.why;
        LocalFree(descriptor);
    }
    LocalFree(standIn);
}

TEST(WorkRoot, NullAccessListIsNotProtected) {
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    std::vector<uint8_t> system(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(system.size());
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system.data(), &size));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, system.data(), FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE)); // everybody may do anything
    EXPECT_FALSE(IsProtectedRootDescriptor(&descriptor));
}

TEST(WorkRoot, ProtectedRootDescriptorTable) {
    for (const DescriptorCase& test : kDescriptors) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(test.sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr))
            << test.why;
        EXPECT_EQ(IsProtectedRootDescriptor(descriptor), test.protectedRoot) << test.why;
        LocalFree(descriptor);
    }
}

std::wstring UserTemp() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp, length);
}

std::wstring WindowsFolder() {
    wchar_t folder[MAX_PATH + 1];
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH + 1);
    return std::wstring(folder, length);
}

TEST_F(RemoveTreeTest, OrdinaryUserRootIsTheGivenTempFolder) {
    MakeFolder(root_);
    MakeFile(root_ + L"\\file");
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, root_ + L"\\");
    ASSERT_TRUE(root.IsOpen());
    EXPECT_EQ(root.Path(), root_ + L"\\");
    EXPECT_FALSE(root.SharedWithOtherUsers());
    for (const std::wstring& bad : {std::wstring(), root_ + L"\\missing\\", root_ + L"\\file"}) {
        EXPECT_FALSE(OpenWorkRoot(TokenKind::kOrdinaryUser, bad).IsOpen()) << testing::PrintToString(bad);
    }
}

// Elevated, the root never comes from the environment. Wine has no SystemTemp, so it is the
// system's Temp, beside other users' entries; the SystemTemp choice rests on the descriptor rule.
TEST_F(RemoveTreeTest, ElevatedRootIgnoresTheTempFolder) {
    MakeFolder(root_);
    const WorkRoot root = OpenWorkRoot(TokenKind::kElevatedOrSystem, root_ + L"\\");
    ASSERT_TRUE(root.IsOpen());
    const std::wstring systemTemp = WindowsFolder() + L"\\SystemTemp";
    if (GetFileAttributesW(systemTemp.c_str()) == INVALID_FILE_ATTRIBUTES) {
        EXPECT_EQ(root.Path(), WindowsFolder() + L"\\Temp\\");
        EXPECT_TRUE(root.SharedWithOtherUsers());
    }
    EXPECT_NE(root.Path(), root_ + L"\\");
    EXPECT_EQ(OpenWorkRoot(TokenKind::kElevatedOrSystem, L"").IsOpen(), true)
        << "the user's TEMP plays no part";
}

// The root folder made and opened, and a work folder created and held in it as a launch does.
struct HeldFolder {
    explicit HeldFolder(const std::wstring& rootFolder)
        : name(MakeGuidName()), folder(rootFolder + L"\\" + name) {
        MakeFolder(rootFolder);
        root = OpenWorkRoot(TokenKind::kOrdinaryUser, rootFolder);
        EXPECT_TRUE(root.IsOpen());
        EXPECT_TRUE(hold.Create(root.Handle(), name, nullptr));
    }
    WorkRoot root;
    std::wstring name;
    std::wstring folder;
    WorkFolderHold hold;
};

// Held from creation: nobody can rename or delete it, a program can take it as its current folder,
// and after the hold is let go its ID finds it wherever it was moved.
TEST_F(RemoveTreeTest, WorkFolderHeldFromCreationAndFoundByItsId) {
    HeldFolder held(root_);
    const WorkRoot& root = held.root;
    const std::wstring& name = held.name;
    const std::wstring& folder = held.folder;
    WorkFolderHold& hold = held.hold;
    EXPECT_TRUE(hold.IsHeld());
    EXPECT_EQ(hold.Name(), name);
    WorkFolderHold second;
    EXPECT_FALSE(second.Create(root.Handle(), name, nullptr)) << "an existing folder is never taken";
    EXPECT_FALSE(second.Created());

    EXPECT_FALSE(MoveFileW(folder.c_str(), (folder + L".aside").c_str()));
    EXPECT_FALSE(RemoveDirectoryW(folder.c_str()));
    const HANDLE forDelete =
        CreateFileW(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_EQ(forDelete, INVALID_HANDLE_VALUE);
    if (forDelete != INVALID_HANDLE_VALUE) {
        CloseHandle(forDelete);
    }

    const FileIdentity identity = hold.Identity();
    hold.Release();
    const std::wstring moved = root_ + L"\\moved";
    ASSERT_TRUE(MoveFileW(folder.c_str(), moved.c_str())) << GetLastError();
    MakeFolder(folder); // something else under the old name
    {
        const OwnedFile found(OpenByIdentity(root.Handle(), identity, kRemovalFolderAccess));
        ASSERT_TRUE(found.IsOpen()) << GetLastError();
        EXPECT_TRUE(RemoveHeldTree(found.Get()));
    }
    EXPECT_FALSE(Exists(moved));
    EXPECT_TRUE(Exists(folder)) << "what took the name is not the work folder";
    const HANDLE gone = OpenByIdentity(root.Handle(), identity, kRemovalFolderAccess);
    EXPECT_EQ(gone, INVALID_HANDLE_VALUE) << "a removed folder is not found by its ID";
    EXPECT_NE(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
}

// The hold has no delete access of its own, so a program can take the held folder as its current
// folder (a holder with delete access would need every later opener to share deletion).
TEST_F(RemoveTreeTest, ProgramRunsWithTheHeldFolderAsCurrentFolder) {
    HeldFolder held(root_);
    const WorkRoot& root = held.root;
    const std::wstring& name = held.name;
    const std::wstring& folder = held.folder;
    WorkFolderHold& hold = held.hold;
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    wchar_t command[] = L"cmd.exe /c exit 0";
    ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               folder.c_str(), &startup, &process))
        << GetLastError();
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Entries are created by name in the held root only: a name with a separator is refused.
TEST_F(RemoveTreeTest, CreationRelativeToTheRootStaysInIt) {
    MakeFolder(root_);
    MakeFolder(root_ + L"\\sub");
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, root_);
    ASSERT_TRUE(root.IsOpen());
    const OwnedFile made(
        CreateEntryInFolder(root.Handle(), L"made.zip", EntryKind::kFile, GENERIC_WRITE, 0, nullptr));
    EXPECT_TRUE(made.IsOpen());
    EXPECT_TRUE(Exists(root_ + L"\\made.zip"));
    const OwnedFile again(
        CreateEntryInFolder(root.Handle(), L"made.zip", EntryKind::kFile, GENERIC_WRITE, 0, nullptr));
    EXPECT_FALSE(again.IsOpen()) << "an existing file is never reused";
    const OwnedFile escaping(CreateEntryInFolder(root.Handle(), L"..\\escaped", EntryKind::kFolder,
                                                 FILE_LIST_DIRECTORY, 0, nullptr));
    EXPECT_FALSE(escaping.IsOpen());
}

} // namespace
