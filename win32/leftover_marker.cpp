/*
 * Creates the marker file for a work folder and tests whether a name has the braced GUID form.
 */
#include "win32/leftover_marker.h"

#include <windows.h>

#include "win32/nt_relative_open.h"
#include "win32/win_holders.h"

namespace {

bool IsUpperHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

} // namespace

void WriteLeftoverMarker(HANDLE root, const std::wstring& name) {
    // Empty; only its name counts.
    const OwnedFile marker(
        CreateEntryInFolder(root, name + kLeftoverMarkerSuffix, EntryKind::kFile, GENERIC_WRITE, 0, nullptr));
}

bool IsRegistryGuidName(const std::wstring& name) {
    if (name.size() != kGuidNameLength || name.front() != L'{' || name.back() != L'}') {
        return false;
    }
    for (size_t i = 1; i + 1 < kGuidNameLength; ++i) {
        // Indexes count the opening brace: eight digits fill 1 to 8, so the first hyphen is at 9,
        // and groups of four put the others at 14, 19 and 24.
        const bool hyphenPlace = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphenPlace ? name[i] != L'-' : !IsUpperHexDigit(name[i])) {
            return false;
        }
    }
    return true;
}
