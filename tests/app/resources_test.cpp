// The resources as the system's resource loader finds them in the built launcher.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>
#include <objbase.h>

namespace {

// The built launcher, as a path Wine maps to the build tree.
std::wstring LauncherPath() {
    const std::string unixPath = TARNWICK_LAUNCHER_EXE;
    return L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
}

class LauncherResources : public testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryExW(LauncherPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override { FreeLibrary(module_); }

    // Every language the resource is present in. FindResourceExW alone would not tell: asked for US
    // English it also hands out a language-neutral resource.
    std::vector<WORD> Languages(const wchar_t* type, const wchar_t* name) const {
        std::vector<WORD> languages;
        EnumResourceLanguagesW(
            module_, type, name,
            [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) -> BOOL {
                reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&languages));
        return languages;
    }

    // The bytes of one resource in US English, or empty when there is none.
    std::vector<uint8_t> Resource(const wchar_t* type, const wchar_t* name) const {
        const HRSRC found =
            FindResourceExW(module_, type, name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (found == nullptr) {
            return {};
        }
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
        return std::vector<uint8_t>(bytes, bytes + SizeofResource(module_, found));
    }
    // An activation context made from the launcher's manifest: the system's own reading of it.
    static HANDLE ManifestContext() {
        const std::wstring path = LauncherPath();
        ACTCTXW request = {};
        request.cbSize = sizeof(request);
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);
        return CreateActCtxW(&request);
    }
    HMODULE module_ = nullptr;
};

// Sequential little-endian reads over a dialog template (DLGTEMPLATEEX, DLGITEMTEMPLATEEX).
class TemplateReader {
  public:
    explicit TemplateReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
    uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
    int16_t S16() { return static_cast<int16_t>(U16()); }
    std::wstring Text() {
        std::wstring text;
        for (uint16_t unit = U16(); unit != 0; unit = U16()) {
            text += static_cast<wchar_t>(unit);
        }
        return text;
    }
    void AlignTo4() { at_ = (at_ + 3) & ~size_t{3}; }
    size_t Position() const { return at_; }

  private:
    uint64_t Take(size_t size) {
        EXPECT_LE(at_ + size, bytes_.size()) << "template ends early";
        uint64_t value = 0;
        for (size_t i = 0; i < size && at_ + i < bytes_.size(); ++i) {
            value |= uint64_t{bytes_[at_ + i]} << (8 * i);
        }
        at_ += size;
        return value;
    }
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

TEST_F(LauncherResources, OnlyInUsEnglish) {
    const std::vector<WORD> usEnglish = {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};
    EXPECT_EQ(Languages(RT_DIALOG, MAKEINTRESOURCEW(129)), usEnglish);
    EXPECT_EQ(Languages(RT_MANIFEST, MAKEINTRESOURCEW(1)), usEnglish);
}

TEST_F(LauncherResources, ProgressDialogTemplate) {
    const std::vector<uint8_t> bytes = Resource(RT_DIALOG, MAKEINTRESOURCEW(129));
    ASSERT_FALSE(bytes.empty());
    TemplateReader dialog(bytes);
    EXPECT_EQ(dialog.U16(), 1u);      // dlgVer
    EXPECT_EQ(dialog.U16(), 0xFFFFu); // signature
    EXPECT_EQ(dialog.U32(), 0u);      // helpID
    EXPECT_EQ(dialog.U32(), 0u);      // exStyle
    EXPECT_EQ(dialog.U32(), 0x800800C8u);
    EXPECT_EQ(uint32_t{WS_POPUP | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT}, 0x800800C8u);
    EXPECT_EQ(dialog.U16(), 1u); // cDlgItems
    EXPECT_EQ(dialog.S16(), 0);
    EXPECT_EQ(dialog.S16(), 0);
    EXPECT_EQ(dialog.S16(), 162);
    EXPECT_EQ(dialog.S16(), 52);
    EXPECT_EQ(dialog.U16(), 0u);   // no menu
    EXPECT_EQ(dialog.U16(), 0u);   // default dialog class
    EXPECT_EQ(dialog.Text(), L""); // title
    EXPECT_EQ(dialog.U16(), 8u);   // point size
    EXPECT_EQ(dialog.U16(), 400u); // weight
    EXPECT_EQ(dialog.U8(), 0u);    // italic
    EXPECT_EQ(dialog.U8(), 1u);    // DEFAULT_CHARSET
    EXPECT_EQ(dialog.Text(), L"MS Shell Dlg");

    dialog.AlignTo4();
    EXPECT_EQ(dialog.U32(), 0u); // helpID
    EXPECT_EQ(dialog.U32(), 0u); // exStyle
    EXPECT_EQ(dialog.U32(), 0x50020001u);
    EXPECT_EQ(uint32_t{WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER}, 0x50020001u);
    EXPECT_EQ(dialog.S16(), 30);
    EXPECT_EQ(dialog.S16(), 20);
    EXPECT_EQ(dialog.S16(), 105);
    EXPECT_EQ(dialog.S16(), 8);
    EXPECT_EQ(dialog.U32(), 0xFFFFFFFFu); // id -1
    EXPECT_EQ(dialog.U16(), 0xFFFFu);     // predefined class by ordinal:
    EXPECT_EQ(dialog.U16(), 0x0082u);     // static
    EXPECT_EQ(dialog.Text(), L"Getting ready...");
    EXPECT_EQ(dialog.U16(), 0u); // no creation data
    EXPECT_EQ(dialog.Position(), bytes.size());
}

TEST_F(LauncherResources, ManifestAsksForNothingAndUsesCommonControls6) {
    const std::vector<uint8_t> bytes = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(bytes.empty());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
              std::string::npos);
    // Paths past MAX_PATH where the system allows them (the \\?\ form covers the work folder anyway).
    EXPECT_NE(text.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                        "</longPathAware>"),
              std::string::npos);
    // What is asked for, attribute by attribute: the bound assembly below does not show it, since the
    // system picks a 64-bit 6.0 assembly for processorArchitecture "*" or any 6.0 version too.
    const size_t dependency = text.find("<dependentAssembly>");
    ASSERT_NE(dependency, std::string::npos);
    const size_t identityStart = text.find("<assemblyIdentity", dependency);
    ASSERT_NE(identityStart, std::string::npos);
    const std::string identityAsked =
        text.substr(identityStart, text.find("/>", identityStart) - identityStart);
    for (const char* attribute :
         {"type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
          "processorArchitecture=\"amd64\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""}) {
        EXPECT_NE(identityAsked.find(std::string(" ") + attribute), std::string::npos)
            << attribute << " not in " << identityAsked;
    }

    // The system's own reading of it, through an activation context made from the executable.
    const HANDLE context = ManifestContext();
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel = {};
    SIZE_T size = 0;
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &runLevel,
                             sizeof(runLevel), &size));
    EXPECT_EQ(runLevel.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(runLevel.UiAccess, 0u);

    // Assembly 1 is the launcher itself, 2 its one dependency.
    std::vector<uint8_t> buffer(4096);
    DWORD index = 2;
    ASSERT_TRUE(QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext,
                             buffer.data(), buffer.size(), &size))
        << GetLastError();
    const auto* assembly =
        reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
    const std::wstring identity(assembly->lpAssemblyEncodedAssemblyIdentity,
                                assembly->ulEncodedAssemblyIdentityLength / sizeof(wchar_t));
    // The identity is that of the assembly the request was bound to: some 6.0 version.
    for (const wchar_t* part : {L"Microsoft.Windows.Common-Controls,", L"version=\"6.0.",
                                L"processorArchitecture=\"amd64\"", L"publicKeyToken=\"6595b64144ccf1df\""}) {
        EXPECT_NE(identity.find(part), std::wstring::npos) << testing::PrintToString(identity);
    }
    ReleaseActCtx(context);
}

TEST_F(LauncherResources, ManifestNamesWindows7To11AndPerMonitorDpi) {
    const std::vector<uint8_t> bytes = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(bytes.empty());
    const std::string text(bytes.begin(), bytes.end());
    // Drawn at the screen's DPI on every Windows that knows a form of it, never stretched.
    EXPECT_NE(text.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm"
                        "</dpiAware>"),
              std::string::npos);
    EXPECT_NE(text.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                        "PerMonitorV2, PerMonitor</dpiAwareness>"),
              std::string::npos);

    // The system's own reading: the four supported systems, Windows 7, 8, 8.1 and 10 (11 shares 10's).
    const HANDLE context = ManifestContext();
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
    std::vector<uint8_t> buffer(4096);
    SIZE_T size = 0;
    const BOOL read = QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext,
                                   buffer.data(), buffer.size(), &size);
    ReleaseActCtx(context);
    ASSERT_TRUE(read) << GetLastError();
    // The layout of Windows 10 and later (and Wine): each element carries MaxVersionTested, which
    // mingw-w64's COMPATIBILITY_CONTEXT_ELEMENT lacks.
    struct Element {
        GUID Id;
        ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
        ULONGLONG MaxVersionTested;
    };
    struct Information {
        DWORD ElementCount;
        Element Elements[1];
    };
    const auto* compatibility = reinterpret_cast<const Information*>(buffer.data());
    ASSERT_LE(offsetof(Information, Elements) + compatibility->ElementCount * sizeof(Element), size);
    std::vector<std::wstring> systems;
    for (DWORD i = 0; i < compatibility->ElementCount; ++i) {
        const Element& element = compatibility->Elements[i];
        wchar_t guid[40] = {};
        StringFromGUID2(element.Id, guid, 40);
        if (element.Type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) {
            systems.push_back(guid);
        }
    }
    EXPECT_EQ(systems, (std::vector<std::wstring>{L"{35138B9A-5D96-4FBD-8E2D-A2440225F93A}",
                                                  L"{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}",
                                                  L"{1F676C76-80E1-4239-95BB-83D0F6D0DA78}",
                                                  L"{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}"}));
}

} // namespace
