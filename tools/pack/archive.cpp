#include "tools/pack/archive.h"

#include <algorithm>
#include <optional>

#include "tools/pack/case_fold.h"
#include "tools/pack/utf16.h"

namespace {

char ForwardSlash(char c) {
    return c == '\\' ? '/' : c;
}

} // namespace

bool NamesFileEntry(const std::vector<std::string>& names, const std::string& program) {
    std::string wanted = program;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), ForwardSlash);
    const std::optional<std::wstring> wantedUnits = Utf8ToUtf16(wanted);
    if (wanted.empty() || wanted.back() == '/' || !wantedUnits) {
        return false;
    }
    const std::wstring folded = FoldCase(*wantedUnits);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        const std::optional<std::wstring> units = Utf8ToUtf16(name);
        return units && FoldCase(*units) == folded;
    });
}
