#include "zip_unpack_fixture.h"

#include <windows.h>

#include <objbase.h>

#include "file_checks.h"
#include "package/unpack.h"
#include "win32/work_folder.h"
#include "win32/work_folder_hold.h"
#include "win32/work_root.h"

void ZipUnpackTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    base_ = MakeScratchFolder(scratchPrefix_);
    ASSERT_FALSE(base_.empty());
    zipPath_ = base_ + L"\\archive.zip";
    // Only the path is set here. Unpack creates the folder, so it must not exist beforehand.
    folder_ = base_ + L"\\work";
}

void ZipUnpackTest::TearDown() {
    RemoveTree(base_);
    CoUninitialize();
}

void ZipUnpackTest::WriteZip(const std::string& bytes) const {
    const HANDLE file = CreateFileW(zipPath_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

bool ZipUnpackTest::Unpack(UnpackSource source) {
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, base_);
    EXPECT_TRUE(root.IsOpen());
    WorkFolderHold folder;
    if (!folder.Create(root.Handle(), L"work", nullptr)) {
        return false;
    }
    const HANDLE zip = CreateFileW(zipPath_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(zip, INVALID_HANDLE_VALUE);
    const bool unpacked = UnpackZipFile(zip, zipPath_, folder.Get(), source, createdEntries_);
    CloseHandle(zip);
    return unpacked;
}
