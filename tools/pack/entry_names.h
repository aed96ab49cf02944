#pragma once
// Archive entry names checked the way the launcher takes them, before anything is written. The
// launcher refuses a whole archive when a name is not decodable, is not a safe name in every part
// (package/safe_name.h, the one rule), or would land on an element that already exists in the work
// folder on a case-insensitive file system: an exact duplicate, a name differing from another only in
// letter case (case_fold.h), or a file and a folder of the same name. The packager also refuses parts
// longer than 255 UTF-16 units and names shaped like a short (8.3) alias beside a long name that could
// get that alias.
#include <string>
#include <vector>

struct EntryName {
    std::string stored;     // the name's bytes: '/'-separated, a folder's name ends in '/'
    bool utf8Marked = true; // ZIP flag bit 11; unmarked names are read in the OEM code page
};

// One line per problem, in the order of names; empty when the launcher will take them all.
std::vector<std::string> EntryNameProblems(const std::vector<EntryName>& names);

// One line per name whose path is over 150 UTF-16 code units: packed, but programs that are not
// long-path aware may fail to open it.
std::vector<std::string> EntryNameWarnings(const std::vector<EntryName>& names);

// Bytes of a name as they can be shown on one line: non-UTF-8 bytes and control characters as \xNN.
std::string Printable(const std::string& bytes);

// The same in double quotes, as the packager's messages name an entry.
std::string QuotedName(const std::string& bytes);
