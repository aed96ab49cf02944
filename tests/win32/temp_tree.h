// Temporary folders and files for the tests of the work folder and its leftovers.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include <objbase.h>

#include "win32/work_folder.h"

inline bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void MakeFolder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
}

inline void MakeFile(const std::wstring& path, const std::string& content = "x") {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

// Keeps a file open for reading without delete sharing, as another process might, until destroyed.
class HeldFile {
  public:
    explicit HeldFile(const std::wstring& path)
        : handle_(
              CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { Release(); }
    void Release() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE handle_;
};

// A path in the temporary folder named prefix and a fresh GUID, not yet created.
inline std::wstring FreshTempPath(const wchar_t* prefix) {
    wchar_t temp[MAX_PATH + 1];
    EXPECT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    GUID guid;
    EXPECT_EQ(CoCreateGuid(&guid), S_OK);
    wchar_t name[40];
    StringFromGUID2(guid, name, 40);
    return std::wstring(temp) + prefix + name;
}

// A fresh folder path in the temporary folder, not yet created; whatever is left is removed after.
class RemoveTreeTest : public testing::Test {
  protected:
    void SetUp() override { root_ = FreshTempPath(L"rt"); }
    void TearDown() override {
        for (const std::wstring& path : readOnly_) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        RemoveTree(root_);
    }
    std::wstring root_;
    std::vector<std::wstring> readOnly_;
};
