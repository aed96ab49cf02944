// The two start-up paths: against the system's own answers, and against stand-ins for
// GetModuleFileNameW and GetTempPathW for the answers that the system cannot be made to give here
// (module paths near 32767 characters, failed calls, truncation without an error code).
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "win32/module_paths.h"

// The import address table slots through which this executable calls the two functions.
extern "C" decltype(&GetModuleFileNameW) __imp_GetModuleFileNameW;
extern "C" decltype(&GetTempPathW) __imp_GetTempPathW;

namespace {

// Sends this executable's calls of one imported function to a stand-in while it lives.
template <class Function> class ImportOverride {
  public:
    ImportOverride(Function* slot, Function standIn) : slot_(slot), original_(*slot) { Set(standIn); }
    ImportOverride(const ImportOverride&) = delete;
    ImportOverride& operator=(const ImportOverride&) = delete;
    ~ImportOverride() { Set(original_); }

  private:
    void Set(Function value) {
        DWORD protection = 0;
        VirtualProtect(slot_, sizeof(*slot_), PAGE_READWRITE, &protection);
        *slot_ = value;
        VirtualProtect(slot_, sizeof(*slot_), protection, &protection);
    }
    Function* slot_;
    Function original_;
};

TEST(StartUpPaths, MatchTheSystemsAnswers) {
    std::vector<wchar_t> module(32768);
    const DWORD moduleLength = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    ASSERT_GT(moduleLength, 33u) << "the doubling buffer is not exercised";
    std::wstring modulePath;
    EXPECT_EQ(GetModulePath(modulePath), moduleLength);
    EXPECT_EQ(modulePath, module.data());

    wchar_t temp[MAX_PATH + 1];
    const DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring tempPath;
    EXPECT_EQ(GetTempFolder(tempPath), tempLength);
    EXPECT_EQ(tempPath, temp);
    EXPECT_EQ(tempPath.back(), L'\\');
}

// A module file name as the stand-in reports it, and the buffer sizes it was called with.
struct ModuleFileStandIn {
    std::wstring path;
    DWORD failure = 0;          // the error of a call that fails outright
    bool oldTruncation = false; // a cut path fills the buffer without NUL and sets no error
    std::vector<DWORD> sizes;
};
ModuleFileStandIn g_moduleFile;

// The documented behaviour: a path that does not fit is cut to size - 1 characters and a NUL, the
// result is size and the error ERROR_INSUFFICIENT_BUFFER. A call that fits leaves the error as it was.
DWORD WINAPI StandInGetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
    g_moduleFile.sizes.push_back(size);
    if (g_moduleFile.failure != 0) {
        SetLastError(g_moduleFile.failure);
        return 0;
    }
    const std::wstring& path = g_moduleFile.path;
    if (path.size() < size) {
        path.copy(buffer, path.size());
        buffer[path.size()] = L'\0';
        return static_cast<DWORD>(path.size());
    }
    if (g_moduleFile.oldTruncation) {
        path.copy(buffer, size);
        SetLastError(ERROR_SUCCESS);
        return size;
    }
    path.copy(buffer, size - 1);
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

std::wstring PathOfLength(size_t length) {
    std::wstring path = L"C:\\";
    for (size_t i = path.size(); i < length; ++i) {
        path += static_cast<wchar_t>(L'a' + i % 26);
    }
    return path.substr(0, length);
}

// 33, 65, 129, ... up to the first size that is larger than length, at most up to 32769.
std::vector<DWORD> SizesUpTo(size_t length) {
    std::vector<DWORD> sizes;
    for (DWORD n = 32; n < 65536; n *= 2) {
        sizes.push_back(n + 1);
        if (length < n + 1) {
            break;
        }
    }
    return sizes;
}

struct ModulePathCase {
    size_t length;
    DWORD failure;
    bool oldTruncation;
    uint32_t result;
    size_t keptLength; // of the stand-in's path
    std::vector<DWORD> sizes;
};

TEST(GetModulePath, GrowsTheBufferByDoublingUpTo32769) {
    const ModulePathCase cases[] = {
        {32, 0, false, 32, 32, {33}},
        {33, 0, false, 33, 33, {33, 65}},
        {200, 0, false, 200, 200, SizesUpTo(200)},
        {32768, 0, false, 32768, 32768, SizesUpTo(32768)},
        // No room even in 32769 characters: given up after 11 calls, with the cut path.
        {32769, 0, false, 0, 32768, SizesUpTo(32769)},
        {40000, 0, false, 0, 32768, SizesUpTo(40000)},
        {60, ERROR_NOT_ENOUGH_MEMORY, false, 0, 0, {33}},
        // A cut without ERROR_INSUFFICIENT_BUFFER ends the search; the text has no NUL of its own.
        {60, 0, true, 33, 33, {33}},
    };
    ASSERT_EQ(SizesUpTo(40000).size(), 11u);
    ASSERT_EQ(SizesUpTo(40000).back(), 32769u);
    for (const ModulePathCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "length " << c.length << " failure " << c.failure << " old " << c.oldTruncation);
        g_moduleFile = {PathOfLength(c.length), c.failure, c.oldTruncation, {}};
        std::wstring modulePath = L"left from before";
        uint32_t result = 0;
        {
            const ImportOverride<decltype(&GetModuleFileNameW)> standIn(&__imp_GetModuleFileNameW,
                                                                        StandInGetModuleFileNameW);
            result = GetModulePath(modulePath);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(g_moduleFile.sizes, c.sizes);
        EXPECT_TRUE(modulePath == g_moduleFile.path.substr(0, c.keptLength))
            << "path of " << modulePath.size() << " characters";
    }
}

// The temporary path the stand-in reports on its first and on its later calls ("" fails).
struct TempPathStandIn {
    std::wstring first;
    std::wstring later;
    std::vector<DWORD> sizes;
};
TempPathStandIn g_tempPath;

// The documented behaviour: a buffer too small is left alone and the length with the NUL comes back.
DWORD WINAPI StandInGetTempPathW(DWORD size, LPWSTR buffer) {
    const std::wstring& path = g_tempPath.sizes.empty() ? g_tempPath.first : g_tempPath.later;
    g_tempPath.sizes.push_back(size);
    if (path.empty()) {
        return 0;
    }
    if (size < path.size() + 1) {
        return static_cast<DWORD>(path.size() + 1);
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = L'\0';
    return static_cast<DWORD>(path.size());
}

struct TempPathCase {
    const wchar_t* first;
    const wchar_t* later;
    uint32_t result;
    const wchar_t* tempPath;
    std::vector<DWORD> sizes;
};

TEST(GetTempFolder, AsksForTheLengthThenReadsIntoThatMuch) {
    const TempPathCase cases[] = {
        {L"C:\\T\\", L"C:\\T\\", 5, L"C:\\T\\", {0, 6}},
        {L"", L"", 0, L"", {0}},
        // The path grew between the calls: the buffer stays zeroed and the second result is passed on.
        {L"C:\\T\\", L"C:\\Longer\\", 11, L"", {0, 6}},
    };
    for (const TempPathCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.first)));
        g_tempPath = {c.first, c.later, {}};
        std::wstring tempPath = L"left from before";
        uint32_t result = 0;
        {
            const ImportOverride<decltype(&GetTempPathW)> standIn(&__imp_GetTempPathW, StandInGetTempPathW);
            result = GetTempFolder(tempPath);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(tempPath, c.tempPath);
        EXPECT_EQ(g_tempPath.sizes, c.sizes);
    }
}

} // namespace
