// The branding of a launcher build as Windows reads it: the version information through
// GetFileVersionInfoW (the build settings among its texts) and the icon group. The exit-code test build
// carries test texts, so every field is checked against a value of its own; the usual build carries the
// defaults.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

namespace {

// Reads the branding out of two built executables and compares it with a table of expected values.
// VersionInfo loads the whole version block once, and its Text and Fixed answer from that copy, so
// Found has to be checked before their results mean anything. HasIcon works separately, by loading
// the executable as a data file. Both take the path WinePath makes, which widens the characters
// one by one and so suits ASCII paths.
std::wstring WinePath(const std::string& unixPath) {
    return L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
}

class VersionInfo {
  public:
    // The size has to be asked for first, since the caller supplies the buffer. A failure in
    // either step leaves data_ empty, which is the one sign Found goes by.
    explicit VersionInfo(const std::wstring& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size != 0) {
            data_.resize(size);
            if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) {
                data_.clear();
            }
        }
    }
    bool Found() const { return !data_.empty(); }

    std::wstring Text(const std::wstring& name) const {
        void* value = nullptr;
        UINT length = 0;
        // The key names the string table: language 0409 is US English and code page 04B0 is 1200,
        // Unicode. Texts stored under another pair are not found.
        const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
        if (!VerQueryValueW(data_.data(), query.c_str(), &value, &length) || length == 0) {
            return L"(missing)";
        }
        return std::wstring(static_cast<const wchar_t*>(value), length - 1); // length counts the NUL
    }

    // Returns a copy, since the queried pointer leads into data_. When the block is absent or too
    // short the result is all zeros, which the signature check in the test then catches.
    VS_FIXEDFILEINFO Fixed() const {
        void* value = nullptr;
        UINT length = 0;
        VS_FIXEDFILEINFO fixed = {};
        if (VerQueryValueW(data_.data(), L"\\", &value, &length) && length >= sizeof(fixed)) {
            fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
        }
        return fixed;
    }

  private:
    std::vector<uint8_t> data_;
};

bool HasIcon(const std::wstring& path) {
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        return false;
    }
    // The group must exist and also load as a 32 by 32 icon, so a group entry without a usable
    // image does not count.
    const bool found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON) != nullptr &&
                       LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0) != nullptr;
    FreeLibrary(module);
    return found;
}

TEST(Branding, VersionInformationAndIcon) {
    // Versions are packed as two 16-bit numbers per value: 0x00020003 is 2 and 3, and 0x00281389
    // is 40 and 5001, which together match the text 2.3.40.5001.
    const struct {
        std::string exe;
        uint32_t versionHigh, versionLow;
        std::vector<std::pair<std::wstring, std::wstring>> texts;
    } cases[] = {
        {TARNWICK_BRANDED_EXE,
         0x00020003,
         0x00281389,
         {{L"ProductName", L"Tarnwick Test Product \"\u03a9\""},
          {L"CompanyName", L"Test Company"},
          {L"FileDescription", L"Exit-code test launcher"},
          {L"LegalCopyright", L"(C) 2026 Test Company"},
          {L"FileVersion", L"2.3.40.5001"},
          {L"ProductVersion", L"2.3.40.5001"},
          {L"TarnwickBuild", L"exit codes: on, command line: off"}}},
        {TARNWICK_LAUNCHER_EXE,
         TARNWICK_DEFAULT_VERSION_HIGH,
         TARNWICK_DEFAULT_VERSION_LOW,
         {{L"ProductName", L"Tarnwick"},
          {L"CompanyName", L"Tarnwick development build"},
          {L"TarnwickBuild", L"" TARNWICK_LAUNCHER_BUILD}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        const std::wstring path = WinePath(c.exe);
        const VersionInfo info(path);
        ASSERT_TRUE(info.Found()) << GetLastError();
        const VS_FIXEDFILEINFO fixed = info.Fixed();
        EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed.dwFileVersionMS, c.versionHigh);
        EXPECT_EQ(fixed.dwFileVersionLS, c.versionLow);
        EXPECT_EQ(fixed.dwProductVersionMS, c.versionHigh);
        EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
        // Only the listed names are compared, so the second executable is checked for three texts
        // and the first for seven.
        for (const auto& [name, expected] : c.texts) {
            EXPECT_EQ(info.Text(name), expected) << std::string(name.begin(), name.end());
        }
        EXPECT_TRUE(HasIcon(path));
    }
}

} // namespace
