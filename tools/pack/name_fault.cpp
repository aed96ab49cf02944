/*
 * Explains why a name is refused, using the predicates of package/safe_name.h. PathFault splits a
 * path and hands each part to NameFault, whose first matching test supplies the words.
 */
#include "tools/pack/name_fault.h"

#include <cstdio>

#include "package/safe_name.h"
#include "tools/pack/utf16.h"

namespace {

std::string Utf8(std::wstring_view units) {
    return Utf16ToUtf8(std::wstring(units));
}

std::string CharacterText(wchar_t c) {
    // Control characters are shown by number, since printing them would garble the message: a tab
    // becomes U+0009.
    if (static_cast<uint32_t>(c) < 32u) {
        char text[32];
        std::snprintf(text, sizeof text, "the control character U+%04X", static_cast<unsigned>(c));
        return text;
    }
    return "'" + Utf8(std::wstring_view(&c, 1)) + "'";
}

} // namespace

std::string NameFault(std::wstring_view part) {
    using namespace safe_name_detail;
    if (part.empty()) {
        return "it is empty";
    }
    if (part == L"." || part == L"..") {
        return "it is \"" + Utf8(part) + "\"";
    }
    for (const wchar_t c : part) {
        if (IsRefusedChar(c)) {
            return "it contains " + CharacterText(c);
        }
    }
    if (part.back() == L'.' || part.back() == L' ') {
        return part.back() == L'.' ? "it ends in a dot" : "it ends in a space";
    }
    // The reported name is cut at the first dot and loses trailing spaces, so "nul .txt" is
    // reported as "nul".
    if (IsDeviceName(part)) {
        std::wstring_view base = part.substr(0, part.find(L'.'));
        while (!base.empty() && base.back() == L' ') {
            base.remove_suffix(1);
        }
        return "it is the device name " + Utf8(base);
    }
    // IsSafeName has the last word: a part it refuses for a reason not tested above still gets a
    // non-empty answer.
    return IsSafeName(part) ? "" : "Windows would not keep it as it is";
}

std::string PathFault(std::wstring_view path) {
    size_t start = 0;
    for (;;) {
        // Without a further separator, end is the path's size and this is the last part. An empty
        // path, a doubled separator or a trailing one yields an empty part, which is a fault.
        const size_t end = std::min(path.find_first_of(L"\\/", start), path.size());
        const std::wstring_view part = path.substr(start, end - start);
        const std::string fault = NameFault(part);
        if (!fault.empty()) {
            return "its part \"" + Utf8(part) + "\": " + fault;
        }
        if (end == path.size()) {
            return "";
        }
        start = end + 1;
    }
}
