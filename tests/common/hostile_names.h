#pragma once
// The one table of hostile names and paths (tests/data/hostile_names.tsv) with the verdict each layer
// must give; the table's own header says what each column means. The build passes the table's path
// as HOSTILE_NAMES_FILE (tarnwick_read_hostile_names in cmake/Testing.cmake).
#include <optional>
#include <string>
#include <vector>

enum class HostilePath {
    kOk,      // taken as it is ('/' read as '\')
    kAs,      // taken, as HostileName::normalized
    kRefused, // the launcher refuses it, as an entry name and as the program field
};

struct HostileName {
    int line = 0;        // in the table
    std::string written; // the text as the table writes it, for messages
    std::string text;    // its bytes: UTF-8, or not UTF-8 at all
    bool nameSafe = false;
    HostilePath path = HostilePath::kRefused;
    std::string normalized; // unless refused: the path the reader takes, parts joined with '\'
    bool unpacks = false;   // the launcher unpacks it as the entry of an archive
    bool packs = false;
    std::string
        packWords; // when the packager refuses the entry: what it says (the reason unless the cell says)
    std::string reason;

    // The text as UTF-16 code units, each widened to one wchar_t; nullopt when it is not UTF-8.
    std::optional<std::u16string> Utf16() const;
    std::optional<std::wstring> Wide() const;
    // "hostile_names.tsv:LINE WRITTEN", to name the row in a failure.
    std::string Where() const;
};

// Every row of the table, read once. A malformed table throws std::runtime_error naming the line.
const std::vector<HostileName>& HostileNames();

// Decodes the table's escapes (\\, \xNN, \uNNNN, \UNNNNNNNN, \{N}); throws std::runtime_error.
std::string DecodeHostileText(const std::string& written);

// Strict UTF-8 (RFC 3629) to UTF-16; nullopt for anything else.
std::optional<std::u16string> Utf8ToUtf16Units(const std::string& bytes);

// The same as the platform's wide strings hold text: UTF-16 where wchar_t has 16 bits (Windows), one
// code point per wchar_t where it has 32 (Linux), as the ZIP reader decodes names.
std::optional<std::wstring> Utf8ToWide(const std::string& bytes);
