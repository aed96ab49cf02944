#include "tools/pack/entry_names.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "package/safe_name.h"
#include "tools/pack/case_fold.h"
#include "tools/pack/utf16.h"

namespace {

bool IsAscii(const std::string& bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string Quoted(const std::string& name)
{
    std::string quoted(1, '"');
    quoted += Printable(name);
    quoted += '"';
    return quoted;
}

// What the launcher knows of one element of the work folder, by its case-folded path.
struct Element {
    std::string path;   // as first named
    bool folder = false;
    bool named = false; // an entry of its own, not only a folder implied by a longer name
};

class NameChecker {
public:
    void Check(const EntryName& entry)
    {
        const std::string& stored = entry.stored;
        if (!entry.utf8Marked && !IsAscii(stored)) {
            problems_.push_back(Quoted(stored) + ": not marked as UTF-8 (ZIP flag bit 11) and without a Unicode "
                                "Path field, so Windows would read it in the user's code page; pack the folder "
                                "instead");
            return;
        }
        const std::optional<std::wstring> units = Utf8ToUtf16(stored);
        if (!units) {
            problems_.push_back(Quoted(stored) + ": not valid UTF-8");
            return;
        }
        const bool isFolder = !stored.empty() && stored.back() == '/';
        const std::string path = isFolder ? stored.substr(0, stored.size() - 1) : stored;
        const std::wstring_view whole(units->data(), units->size() - (isFolder ? 1 : 0));

        // Each part in turn; the folders that a name implies are elements too.
        size_t start = 0;
        size_t start8 = 0;
        for (;;) {
            const size_t end = std::min(whole.find(L'/', start), whole.size());
            const size_t end8 = std::min(path.find('/', start8), path.size());
            const std::wstring_view part = whole.substr(start, end - start);
            if (!IsSafeName(part)) {
                const std::string partName = path.substr(start8, end8 - start8);
                const std::string where = partName == path ? Quoted(path) : Quoted(stored) + ": its part " + Quoted(partName);
                problems_.push_back(where + " is not a name Windows keeps as it is (empty, \".\", \"..\", a character of "
                                    "< > : \" \\ | ? * or below U+0020, a trailing dot or space, or a device "
                                    "name such as CON, NUL or COM1)");
                return;
            }
            const bool last = end == whole.size();
            Add(path.substr(0, end8), FoldCase(whole.substr(0, end)), !last || isFolder, last);
            if (last) {
                return;
            }
            start = end + 1;
            start8 = end8 + 1;
        }
    }

    std::vector<std::string> TakeProblems() { return std::move(problems_); }

private:
    void Add(const std::string& path, const std::wstring& folded, bool folder, bool named)
    {
        const auto [it, added] = elements_.emplace(folded, Element{path, folder, named});
        if (added) {
            return;
        }
        Element& seen = it->second;
        if (seen.path != path) {
            if (reportedPairs_.insert({seen.path, path}).second) {
                problems_.push_back(Quoted(seen.path) + " and " + Quoted(path) +
                                    " differ only in letter case; Windows would keep only one");
            }
        } else if (seen.folder != folder) {
            problems_.push_back(Quoted(path) + " is both a file and a folder");
        } else if (named && seen.named) {
            problems_.push_back(Quoted(path + (folder ? "/" : "")) + " is in the archive twice");
        }
        seen.named = seen.named || named;
    }

    std::map<std::wstring, Element> elements_;
    std::set<std::pair<std::string, std::string>> reportedPairs_;
    std::vector<std::string> problems_;
};

} // namespace

std::vector<std::string> EntryNameProblems(const std::vector<EntryName>& names)
{
    NameChecker checker;
    for (const EntryName& name : names) {
        checker.Check(name);
    }
    return checker.TakeProblems();
}

std::string Printable(const std::string& bytes)
{
    std::string shown;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length != 0 && i + length <= bytes.size() && Utf8ToUtf16(bytes.substr(i, length)) && lead >= 0x20 &&
            lead != 0x7F) {
            shown += bytes.substr(i, length);
            i += length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
        shown += escaped;
        ++i;
    }
    return shown;
}
