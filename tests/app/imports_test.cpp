// What the built launcher makes the loader fetch before its first instruction runs. Those imports
// are resolved with the ordinary search order, which starts in the executable's folder (often a
// downloads folder); only the system's known DLLs are always taken from the system folder.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include <windows.h>
#include <gtest/gtest.h>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(LauncherImports, OnlyKnownDllsAndNothingDelayLoaded) {
    const std::string unixPath = TARNWICK_LAUNCHER_EXE;
    const std::wstring path = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
    const HMODULE mapped = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(mapped, nullptr) << GetLastError();
    // The handle of a resource mapping carries flag bits below the image base.
    const auto* base = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(mapped) & ~uintptr_t{3});
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    ASSERT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    const IMAGE_DATA_DIRECTORY* directories = nt->OptionalHeader.DataDirectory;

    EXPECT_EQ(directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size, 0u);

    // Known DLLs of every Windows 10 and 11 release.
    const std::set<std::string> known = {"kernel32.dll", "user32.dll",   "gdi32.dll",   "advapi32.dll",
                                         "ole32.dll",    "oleaut32.dll", "shell32.dll", "shlwapi.dll",
                                         "msvcrt.dll",   "comdlg32.dll", "rpcrt4.dll",  "combase.dll"};
    std::set<std::string> imported;
    const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
        base + directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    for (; entry->Name != 0; ++entry) {
        imported.insert(Lower(reinterpret_cast<const char*>(base + entry->Name)));
    }
    EXPECT_TRUE(imported.count("kernel32.dll"));
    for (const std::string& name : imported) {
        EXPECT_TRUE(known.count(name)) << name << " is not a known DLL";
    }
    FreeLibrary(mapped);
}

} // namespace
