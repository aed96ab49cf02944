/*
 * Turns UTF-8 arguments into checked UTF-16 fields and reports a bad one as a PackError that names
 * it. DataFileNameField gets its text through TextField, so encoding and length are settled before
 * it looks at the suffix, folder separators and IsSafeName. The name comes back with its letter
 * case unchanged.
 */
#include "tools/pack/text_fields.h"

#include <optional>

#include "package/data_file.h"
#include "package/safe_name.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/utf16.h"

std::wstring TextField(const std::string& text, size_t maxUnits, const std::string& what) {
    const std::optional<std::wstring> units = Utf8ToUtf16(text);
    if (!units) {
        throw PackError(what + " is not valid UTF-8");
    }
    // The limit counts UTF-16 units, not bytes or characters: "é" is two bytes but one unit, and a
    // character above U+FFFF takes two units.
    if (units->size() > maxUnits) {
        throw PackError(what + " is too long: " + std::to_string(units->size()) +
                        " UTF-16 code units, at most " + std::to_string(maxUnits));
    }
    return *units;
}

std::wstring DataFileNameField(const std::string& name) {
    const std::wstring units = TextField(name, DataFile::kMaxNameUnits, "the data file name " + name);
    const std::wstring suffix(std::begin(DataFile::kNameSuffix), std::end(DataFile::kNameSuffix) - 1);
    // The length test comes first, since a name shorter than the suffix would make the index below
    // wrap around. In "Game_DATA" the comparison starts at 9 - 5 = 4, and only A to Z are lowered.
    bool endsInSuffix = units.size() >= suffix.size();
    for (size_t i = 0; endsInSuffix && i < suffix.size(); ++i) {
        const wchar_t unit = units[units.size() - suffix.size() + i];
        const wchar_t lower = (unit >= L'A' && unit <= L'Z') ? unit - L'A' + L'a' : unit;
        endsInSuffix = lower == suffix[i];
    }
    if (!endsInSuffix) {
        throw PackError("the data file name " + name + " does not end in \"_data\"");
    }
    if (units.find_first_of(L"/\\") != std::wstring::npos) {
        throw PackError("the data file name " + name + " holds a folder; give the file name only");
    }
    if (!IsSafeName(units)) {
        throw PackError("the data file name " + name + " is not a name Windows keeps as it is");
    }
    return units;
}
