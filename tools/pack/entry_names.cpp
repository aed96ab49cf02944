#include "tools/pack/entry_names.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "package/safe_name.h"
#include "tools/pack/case_fold.h"
#include "tools/pack/name_fault.h"
#include "tools/pack/short_name_alias.h"
#include "tools/pack/utf16.h"

namespace {

// NTFS, exFAT and FAT keep at most 255 UTF-16 units per name.
constexpr size_t kMaxComponentUnits = 255;
// Programs that are not long-path aware may fail to open paths longer than this below their folder
// (MAX_PATH, 260, less a typical temporary work folder path).
constexpr size_t kWarnPathUnits = 150;

bool IsAscii(const std::string& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string Quoted(const std::string& name) {
    std::string quoted(1, '"');
    quoted += Printable(name);
    quoted += '"';
    return quoted;
}

// What the launcher knows of one element of the work folder, by its case-folded path.
struct Element {
    std::string path; // as first named
    bool folder = false;
    bool named = false; // an entry of its own, not only a folder implied by a longer name
};

class NameChecker {
  public:
    void Check(const EntryName& entry) {
        const std::string& stored = entry.stored;
        // ASCII bytes mean the same with or without the mark, so an unmarked name is refused only
        // when it has a byte of 0x80 or more.
        if (!entry.utf8Marked && !IsAscii(stored)) {
            problems_.push_back(
                Quoted(stored) +
                ": not marked as UTF-8 (ZIP flag bit 11) and without a Unicode "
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
        // The trailing slash is one byte in UTF-8 and one unit in UTF-16, so both forms drop
        // exactly one. The view points into units, which has to outlive it.
        const std::wstring_view whole(units->data(), units->size() - (isFolder ? 1 : 0));

        // Each part in turn; the folders that a name implies are elements too.
        size_t start = 0;
        // Two cursors walk the same name, start in UTF-16 units and start8 in bytes. They stay on
        // the same part because a '/' byte does not occur inside a longer UTF-8 sequence, so both
        // forms have the same slashes in the same order.
        size_t start8 = 0;
        for (;;) {
            const size_t end = std::min(whole.find(L'/', start), whole.size());
            const size_t end8 = std::min(path.find('/', start8), path.size());
            const std::wstring_view part = whole.substr(start, end - start);
            if (!IsSafeName(part)) {
                const std::string partName = path.substr(start8, end8 - start8);
                const std::string where =
                    partName == path ? Quoted(path) : Quoted(stored) + ": its part " + Quoted(partName);
                problems_.push_back(where + " is not a name Windows keeps as it is: " + NameFault(part));
                // One objection per name is enough. Parts before the bad one are already recorded
                // and still take part in later comparisons.
                return;
            }
            if (part.size() > kMaxComponentUnits) {
                problems_.push_back(Quoted(stored) + ": its part " +
                                    Quoted(path.substr(start8, end8 - start8)) + " is " +
                                    std::to_string(part.size()) +
                                    " UTF-16 code units long; Windows keeps at "
                                    "most 255");
                return;
            }
            const bool last = end == whole.size();
            // The folder's key leaves out the slash before this part: in "a/b/c" the part "c"
            // starts at 4 and its folder is "a/b". Parts at the top have the empty key. Folding
            // puts the contents of "Docs" and "docs" into one set.
            const std::wstring folder = FoldCase(whole.substr(0, start == 0 ? 0 : start - 1));
            namesByFolder_[folder].insert({std::wstring(part), path.substr(start8, end8 - start8)});
            // "a/b/c" adds "a" and "a/b" as implied folders, then "a/b/c" as a named file. With a
            // trailing slash the last part is a named folder.
            Add(path.substr(0, end8), FoldCase(whole.substr(0, end)), !last || isFolder, last);
            if (last) {
                return;
            }
            start = end + 1;
            start8 = end8 + 1;
        }
    }

    // Names shaped like a short alias beside a long name in the same folder that could get that alias.
    std::vector<std::string> TakeProblems() {
        // Runs after the last Check, and once: the problems are moved out at the end. Alias lines
        // therefore follow those found name by name.
        for (const auto& [folder, parts] : namesByFolder_) {
            for (const auto& [alias, aliasShown] : parts) {
                // Few names have an alias's shape; only those are paired with the rest, so that a
                // folder of many files does not take a pass over the folder per file.
                if (!LooksLikeShortAlias(alias)) {
                    continue;
                }
                for (const auto& [longName, longShown] : parts) {
                    if (CouldBeAliasOf(alias, longName)) {
                        problems_.push_back(Quoted(aliasShown) +
                                            " looks like the short name Windows may give " +
                                            Quoted(longShown) + " beside it; the two could land on one file");
                    }
                }
            }
        }
        return std::move(problems_);
    }

  private:
    // Records one element, or compares it with the one already at the same folded path. The tests
    // form a chain, so a clash gives at most one line, and a difference in spelling is reported
    // ahead of a file and folder clash.
    void Add(const std::string& path, const std::wstring& folded, bool folder, bool named) {
        const auto [it, added] = elements_.emplace(folded, Element{path, folder, named});
        if (added) {
            return;
        }
        Element& seen = it->second;
        if (seen.path != path) {
            // "Docs/a" and "docs/b" clash at the folder; further files below the same two
            // spellings would repeat that line, so each pair is reported once.
            if (reportedPairs_.insert({seen.path, path}).second) {
                problems_.push_back(Quoted(seen.path) + " and " + Quoted(path) +
                                    " differ only in letter case; Windows would keep only one");
            }
        } else if (seen.folder != folder) {
            problems_.push_back(Quoted(path) + " is both a file and a folder");
        } else if (named && seen.named) {
            // Both must be entries of their own: "a/" followed by "a/b" is fine, because the
            // second "a" is only implied.
            problems_.push_back(Quoted(path + (folder ? "/" : "")) + " is in the archive twice");
        }
        // Once named, an element stays named. For "a/b", "a/", "a/" the first "a" is implied, the
        // second marks it, and the third is found to be a repeat.
        seen.named = seen.named || named;
    }

    std::map<std::wstring, Element> elements_;
    std::map<std::wstring, std::set<std::pair<std::wstring, std::string>>> namesByFolder_;
    std::set<std::pair<std::string, std::string>> reportedPairs_;
    std::vector<std::string> problems_;
};

} // namespace

std::vector<std::string> EntryNameProblems(const std::vector<EntryName>& names) {
    NameChecker checker;
    for (const EntryName& name : names) {
        checker.Check(name);
    }
    return checker.TakeProblems();
}

std::vector<std::string> EntryNameWarnings(const std::vector<EntryName>& names) {
    std::vector<std::string> warnings;
    for (const EntryName& name : names) {
        const std::optional<std::wstring> units = Utf8ToUtf16(name.stored);
        // A name that does not decode is passed over here, as EntryNameProblems reports it. A
        // folder's trailing slash counts towards the length; 150 units pass and 151 warn.
        if (units && units->size() > kWarnPathUnits) {
            warnings.push_back(
                Quoted(name.stored) + " is " + std::to_string(units->size()) +
                " UTF-16 code units long; programs that are not long-path aware may not open it");
        }
    }
    return warnings;
}

std::string Printable(const std::string& bytes) {
    std::string shown;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one.
        size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
        // The decoder has the last word on whether the sequence is valid. The length test comes
        // before it, so that a name cut off in mid-character is not taken as a whole one.
        if (length != 0 && i + length <= bytes.size() && Utf8ToUtf16(bytes.substr(i, length)) &&
            lead >= 0x20 && lead != 0x7F) {
            shown += bytes.substr(i, length);
            i += length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
        shown += escaped;
        // Only one byte is skipped, so reading resumes at the next possible character: a cut-off
        // E2 82 shows as \xE2\x82.
        ++i;
    }
    return shown;
}

std::string QuotedName(const std::string& bytes) {
    return Quoted(bytes);
}
