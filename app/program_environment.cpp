#include "app/program_environment.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <windows.h>

namespace {

// A name may begin with "=" (the current folders of drives, "=C:=C:\x"): its end is the next one.
std::wstring_view NameOf(std::wstring_view entry) {
    const size_t equals = entry.find(L'=', 1);
    return equals == std::wstring_view::npos ? entry : entry.substr(0, equals);
}

int CompareNames(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE);
}

bool IsTempVariable(std::wstring_view entry) {
    const std::wstring_view name = NameOf(entry);
    return CompareNames(name, L"TEMP") == CSTR_EQUAL || CompareNames(name, L"TMP") == CSTR_EQUAL;
}

} // namespace

std::wstring EnvironmentWithTemp(const wchar_t* block, const std::wstring& tempFolder) {
    std::vector<std::wstring_view> kept;
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0';) {
        const std::wstring_view text(entry);
        if (!IsTempVariable(text)) {
            kept.push_back(text);
        }
        entry += text.size() + 1;
    }
    const std::wstring temp = L"TEMP=" + tempFolder;
    const std::wstring tmp = L"TMP=" + tempFolder;
    kept.push_back(temp);
    kept.push_back(tmp);
    std::stable_sort(kept.begin(), kept.end(), [](std::wstring_view a, std::wstring_view b) {
        return CompareNames(NameOf(a), NameOf(b)) == CSTR_LESS_THAN;
    });
    std::wstring result;
    for (const std::wstring_view entry : kept) {
        result.append(entry);
        result.push_back(L'\0');
    }
    result.push_back(L'\0');
    return result;
}
