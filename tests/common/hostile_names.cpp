/*
 * Reads a tab-separated table of file names with the expected outcome for each, and converts such
 * names between escaped text, UTF-8, UTF-16 and wide strings. HostileNames loads the table on
 * first use: ReadTable splits each line into fields, ParseRow checks them and decodes the escapes
 * through DecodeHostileText, and the rows are then shared for the rest of the run. Parsing is
 * strict, so a mistyped cell throws with its line number instead of quietly changing an
 * expectation. The decoded text is raw bytes that may be invalid UTF-8, which is why the
 * conversions return an optional.
 */
#include "tests/common/hostile_names.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "package/utf8.h"

namespace {

constexpr const char* kHeader = "text\tname\tpath\tunpack\tpack\treason";

// Reads exactly `digits` hex digits starting at `at`, in either case, and throws if the text ends
// early or holds another character. The callers ask for at most 8 digits, so the value fits in 32
// bits.
uint32_t Hex(const std::string& written, size_t at, size_t digits) {
    if (at + digits > written.size()) {
        throw std::runtime_error("escape cut short in " + written);
    }
    uint32_t value = 0;
    for (size_t i = at; i < at + digits; ++i) {
        const char c = written[i];
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0) {
            throw std::runtime_error("not a hex digit in " + written);
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Empty fields are kept, so "a\t\tb" gives three fields and a trailing tab gives an empty last
// one; the caller's count of 6 depends on this. For the last field tab is npos, and substr clamps
// the length to the rest of the line.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Needs exactly 6 fields, which ReadTable checks first. The fields are read by position, in the
// order of kHeader.
HostileName ParseRow(const std::vector<std::string>& fields) {
    HostileName row;
    for (const std::string& field : fields) {
        // A trailing space is invisible in an editor and easily stripped, so it has to be written
        // as an escape. The check runs on the written form, before decoding.
        if (!field.empty() && field.back() == ' ') {
            throw std::runtime_error("a field ends in a space: write it as \\x20");
        }
    }
    row.written = fields[0];
    row.text = DecodeHostileText(fields[0]);
    if (fields[1] != "ok" && fields[1] != "refused") {
        throw std::runtime_error("name is neither ok nor refused");
    }
    row.nameSafe = fields[1] == "ok";
    const std::string& path = fields[2];
    if (path == "ok") {
        row.path = HostilePath::kOk;
        // "ok" still allows one change: forward slashes become backslashes in the normalised form,
        // so a/b is expected as a\b.
        row.normalized = row.text;
        for (char& c : row.normalized) {
            c = c == '/' ? '\\' : c;
        }
    } else if (path.rfind("as ", 0) == 0 && path.size() > 3) {
        // The expected form follows the three characters "as " and may contain escapes itself. The
        // size test above rejects an empty one.
        row.path = HostilePath::kAs;
        row.normalized = DecodeHostileText(path.substr(3));
    } else if (path == "refused") {
        row.path = HostilePath::kRefused;
    } else {
        throw std::runtime_error("path is none of ok, as NORMALISED, refused");
    }
    if (fields[3] != "ok" && fields[3] != "refused") {
        throw std::runtime_error("unpack is neither ok nor refused");
    }
    row.unpacks = fields[3] == "ok";
    // Decoded before the pack field is looked at, because a plain "refused" there reuses this
    // reason as its expected words; "refused: WORDS" supplies its own.
    row.reason = DecodeHostileText(fields[5]);
    const std::string& pack = fields[4];
    if (pack == "ok") {
        row.packs = true;
    } else if (pack == "refused") {
        row.packWords = row.reason;
    } else if (pack.rfind("refused: ", 0) == 0) {
        row.packWords = DecodeHostileText(pack.substr(9));
    } else {
        throw std::runtime_error("pack is none of ok, refused, refused: WORDS");
    }
    // Cross-check between columns: a refused path contradicts an "ok" in the name or unpack
    // column, so such a row is treated as a mistake in the table.
    if (row.path == HostilePath::kRefused && (row.nameSafe || row.unpacks)) {
        throw std::runtime_error("a path the rule refuses is neither a safe name nor unpacked");
    }
    return row;
}

std::vector<HostileName> ReadTable() {
    // Binary mode keeps the bytes as they are on every platform. A carriage return before the
    // newline would therefore stay in the line, and the header comparison would fail.
    std::ifstream in(HOSTILE_NAMES_FILE, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot read ") + HOSTILE_NAMES_FILE);
    }
    std::vector<HostileName> rows;
    bool headerSeen = false;
    std::string line;
    // The number advances for comments, blank lines and the header too, so it matches what an
    // editor shows. The continue statements below still reach the increment.
    for (int number = 1; std::getline(in, line); ++number) {
        try {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            // The first line that is neither blank nor a comment must be the header, so reordered
            // or renamed columns are caught before any row is read by position.
            if (!headerSeen) {
                if (line != kHeader) {
                    throw std::runtime_error(std::string("expected the column names ") + kHeader);
                }
                headerSeen = true;
                continue;
            }
            const std::vector<std::string> fields = Fields(line);
            if (fields.size() != 6) {
                throw std::runtime_error("expected 6 tab-separated fields, found " +
                                         std::to_string(fields.size()));
            }
            rows.push_back(ParseRow(fields));
            rows.back().line = number;
        } catch (const std::runtime_error& error) {
            // The parsing helpers don't know where their text came from, so the file and line are
            // put in front of their message here.
            throw std::runtime_error(std::string(HOSTILE_NAMES_FILE) + ":" + std::to_string(number) + ": " +
                                     error.what());
        }
    }
    // An empty table is an error, since a test that loops over the rows would otherwise pass
    // without checking anything.
    if (rows.empty()) {
        throw std::runtime_error(std::string(HOSTILE_NAMES_FILE) + ": no rows");
    }
    return rows;
}

} // namespace

std::string DecodeHostileText(const std::string& written) {
    std::string text;
    std::string last; // the bytes of the character written last, for \{N}
    size_t i = 0;
    while (i < written.size()) {
        if (written[i] != '\\') {
            last.assign(1, written[i]);
            text += last;
            ++i;
            continue;
        }
        if (i + 1 >= written.size()) {
            throw std::runtime_error("a lone backslash ends " + written);
        }
        const char kind = written[i + 1];
        if (kind == '\\') {
            last.assign(1, '\\');
            i += 2;
        } else if (kind == 'x') {
            last.assign(1, static_cast<char>(Hex(written, i + 2, 2)));
            i += 4;
        } else if (kind == 'u' || kind == 'U') {
            const size_t digits = kind == 'u' ? 4 : 8;
            const uint32_t cp = Hex(written, i + 2, digits);
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                throw std::runtime_error("not a Unicode scalar value in " + written);
            }
            last.clear();
            AppendUtf8(last, cp);
            i += 2 + digits;
        } else if (kind == '{') {
            const size_t close = written.find('}', i);
            if (close == std::string::npos || last.empty() || close == i + 2) {
                throw std::runtime_error("\\{N} needs a character before it and a count in " + written);
            }
            const unsigned long count = std::stoul(written.substr(i + 2, close - i - 2));
            if (count == 0) {
                throw std::runtime_error("\\{0} in " + written);
            }
            // The character is already in the text once, so only count - 1 copies are added: a\{3}
            // gives aaa. Clearing last afterwards makes a second \{N} directly behind the first an
            // error.
            for (unsigned long n = 1; n < count; ++n) {
                text += last;
            }
            last.clear();
            i = close + 1;
            continue;
        } else {
            throw std::runtime_error(std::string("unknown escape \\") + kind + " in " + written);
        }
        text += last;
    }
    return text;
}

// Strict decoder: returns nullopt for a bad lead byte, a truncated sequence, a wrong continuation
// byte, an overlong form, a surrogate or a value above 0x10FFFF. Empty input gives an empty
// string.
std::optional<std::u16string> Utf8ToUtf16Units(const std::string& bytes) {
    std::u16string units;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
        const uint8_t lead = byte(i);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        if (length == 0 || i + length > bytes.size()) {
            return std::nullopt;
        }
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                return std::nullopt;
            }
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // Smallest code point that needs each length, indexed by length. The bytes C0 80 decode to
        // 0, below 0x80, and are refused as overlong.
        constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        if (cp >= 0x10000) {
            // Splits the 20 bits above 0x10000 into two halves of 10. For 0x1F600 the offset is
            // 0xF600, giving the units 0xD83D and 0xDE00.
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
        i += length;
    }
    return units;
}

std::optional<std::wstring> Utf8ToWide(const std::string& bytes) {
    const std::optional<std::u16string> units = Utf8ToUtf16Units(bytes);
    if (!units) {
        return std::nullopt;
    }
    std::wstring wide;
    for (size_t i = 0; i < units->size(); ++i) {
        const char32_t unit = (*units)[i];
        // Where wchar_t has 4 bytes a surrogate pair is joined into one character; where it has 2
        // the units are copied unchanged.
        if (sizeof(wchar_t) == 4 && unit >= 0xD800 && unit <= 0xDBFF) {
            const char32_t low = (*units)[++i]; // a high surrogate is always followed by its low one here
            wide += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            wide += static_cast<wchar_t>(unit);
        }
    }
    return wide;
}

std::optional<std::u16string> HostileName::Utf16() const {
    return Utf8ToUtf16Units(text);
}

// Gives one wchar_t per UTF-16 unit whatever the size of wchar_t, so surrogate pairs stay split,
// unlike in Utf8ToWide.
std::optional<std::wstring> HostileName::Wide() const {
    const std::optional<std::u16string> units = Utf16();
    if (!units) {
        return std::nullopt;
    }
    return std::wstring(units->begin(), units->end());
}

std::string HostileName::Where() const {
    return "hostile_names.tsv:" + std::to_string(line) + " " + written;
}

const std::vector<HostileName>& HostileNames() {
    // Initialised once, on the first call, and the reference stays valid afterwards. If ReadTable
    // throws, the static remains uninitialised and the next call reads the file again.
    static const std::vector<HostileName> rows = ReadTable();
    return rows;
}
