// The one name rule over the table of hostile names: each row as one name, as a strict relative path
// and as the program field (entry names are read the same way), in both character types.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "package/safe_name.h"
#include "tests/common/hostile_names.h"

namespace {

// The part the packager names in its reason ("its part \"P\": ..."), which is the component the
// path rule reports as its fault; empty when the fault is the whole path's.
std::u16string FaultPart(const HostileName& row) {
    const std::string prefix = "its part \"";
    if (row.reason.rfind(prefix, 0) != 0) {
        return u"";
    }
    const size_t end = row.reason.find("\": it ", prefix.size());
    return Utf8ToUtf16Units(row.reason.substr(prefix.size(), end - prefix.size())).value();
}

// The same rule must hold for the launcher's UTF-16 names and the packager's char16_t names.
TEST(SafeName, EveryTableRowAsOneName) {
    size_t checked = 0;
    for (const HostileName& row : HostileNames()) {
        const std::optional<std::u16string> name = row.Utf16();
        if (!name) {
            continue; // not UTF-8: never a UTF-16 name
        }
        SCOPED_TRACE(row.Where());
        EXPECT_EQ(IsSafeName(std::u16string_view(*name)), row.nameSafe);
        EXPECT_EQ(IsSafeName(std::wstring_view(*row.Wide())), row.nameSafe);
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

// A strict relative path is one the path rule takes as it is: nothing dropped, nothing refused.
TEST(SafeName, EveryTableRowAsAStrictRelativePath) {
    for (const HostileName& row : HostileNames()) {
        const std::optional<std::u16string> path = row.Utf16();
        if (!path) {
            continue;
        }
        SCOPED_TRACE(row.Where());
        const bool safe = row.path == HostilePath::kOk;
        EXPECT_EQ(IsSafeRelativePath(std::u16string_view(*path)), safe);
        EXPECT_EQ(IsSafeRelativePath(std::wstring_view(*row.Wide())), safe);
    }
}

// The program field's rule: empty and "." components dropped as in entry names, everything else the
// component rule refuses still refused, and the refused component named.
TEST(SafeName, EveryTableRowAsTheProgramField) {
    for (const HostileName& row : HostileNames()) {
        const std::optional<std::u16string> path = row.Utf16();
        if (!path) {
            continue;
        }
        SCOPED_TRACE(row.Where());
        std::optional<std::u16string> expected;
        if (row.path != HostilePath::kRefused) {
            expected = Utf8ToUtf16Units(row.normalized).value();
        }
        std::u16string fault = u"before";
        EXPECT_EQ(NormalizedSafePath(std::u16string_view(*path), &fault), expected);
        EXPECT_EQ(fault, expected ? u"" : FaultPart(row));
        const std::optional<std::wstring> wide = NormalizedSafePath(std::wstring_view(*row.Wide()));
        EXPECT_EQ(wide.has_value(), expected.has_value());
        if (wide && expected) {
            EXPECT_EQ(*wide, std::wstring(expected->begin(), expected->end()));
        }
    }
}

} // namespace
