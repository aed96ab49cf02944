// A refused name is explained by the part at fault and what is wrong with it, not by the whole rule.
// Every row of the table of hostile names is given to the packager: as --program when the launcher
// refuses the path, and as an entry of a .zip and, where Linux can hold it, of a folder. Each refusal
// is one line (per entry) and leaves no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "pack_tool_fixture.h"
#include "tests/common/hostile_names.h"
#include "tools/pack/utf16.h"
#include "zip_beside_program.h"

namespace {

namespace fs = std::filesystem;

const std::string kEntryFault = " is not a name Windows keeps as it is: ";

// A name as the packager shows it in an entry's line: control characters as \xNN.
std::string Shown(const std::string& bytes) {
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

// What the packager's line about the row's entry must hold: the part at fault, quoted, and its fault
// (a whole name that is the part is quoted as it is, without a folder's '/'); other words as they are.
std::string EntryLine(const HostileName& row) {
    const std::string& words = row.packWords;
    const std::string partPrefix = "its part \"";
    if (words.rfind(partPrefix, 0) == 0) {
        const size_t end = words.find("\": it ", partPrefix.size());
        return "\"" + Shown(words.substr(partPrefix.size(), end - partPrefix.size())) + "\"" + kEntryFault +
               words.substr(end + 3);
    }
    if (words.rfind("it ", 0) == 0) {
        const bool folder = !row.text.empty() && row.text.back() == '/';
        return "\"" + Shown(row.text.substr(0, row.text.size() - (folder ? 1 : 0))) + "\"" + kEntryFault +
               words;
    }
    return words;
}

// What --program's refusal must say: the rule's explanation after the field, or the field's own
// fault (empty, not UTF-8) as the reason gives it.
std::string ProgramLine(const HostileName& row) {
    const bool explained = row.reason.rfind("its part ", 0) == 0 || row.reason.rfind("it ", 0) == 0 ||
                           row.reason.rfind("no name ", 0) == 0;
    return explained ? "--program " + row.text +
                           " is not a relative path of names Windows keeps as they are: " + row.reason
                     : row.reason;
}

// A file or folder of that name can be made on Linux: no NUL, no empty, "." or ".." part, no part
// over 255 bytes (a folder's one trailing '/' aside).
bool LinuxCanHold(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos) {
        return false;
    }
    const std::string path = text.back() == '/' ? text.substr(0, text.size() - 1) : text;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.size() > 255) {
            return false;
        }
        if (end == path.size()) {
            return true;
        }
        start = end + 1;
    }
}

// A folder of that name can be made for the packager under test. For the Windows packager under Wine
// also: valid UTF-8, and no part holding what a Windows name cannot (controls, \ : * ? " < > |) or
// ending in a dot or space: Wine shows such Linux names otherwise, so they could not test anything
// Windows would meet.
bool FolderCanHold(const std::string& text) {
    if (!LinuxCanHold(text)) {
        return false;
    }
    if (!ToolIsWindowsBuild()) {
        return true;
    }
    const std::string path = text.back() == '/' ? text.substr(0, text.size() - 1) : text;
    const bool odd = std::any_of(path.begin(), path.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 ||
               std::string_view("\\:*?\"<>|").find(c) != std::string::npos;
    });
    const bool oddEnd = path.back() == '.' || path.back() == ' ' || path.find("./") != std::string::npos ||
                        path.find(" /") != std::string::npos;
    return Utf8ToUtf16(text).has_value() && !odd && !oddEnd;
}

// How many lines the row's entry gives when it is a folder's file or folder: one for each entry at and
// below the part at fault (the folders on the way are entries of their own).
size_t FolderLines(const HostileName& row) {
    const std::string path = row.text.back() == '/' ? row.text.substr(0, row.text.size() - 1) : row.text;
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        if (end == path.size()) {
            break;
        }
        start = end + 1;
    }
    const std::string partPrefix = "its part \"";
    size_t fault = 0;
    if (row.packWords.rfind(partPrefix, 0) == 0) {
        const std::string part =
            row.packWords.substr(partPrefix.size(), row.packWords.find("\": it ") - partPrefix.size());
        fault = static_cast<size_t>(std::find(parts.begin(), parts.end(), part) - parts.begin());
    }
    return parts.size() - fault;
}

// Each line of stderr, without its ending.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class PackHostileNamesTest : public PackToolTest {
  protected:
    // Packs source; a refusal gives that many lines, each naming the part at fault, and leaves nothing.
    void ExpectVerdict(const fs::path& source, bool packs, const std::string& line, size_t lineCount) {
        const Outcome packed =
            Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), source.string()}));
        if (packs) {
            EXPECT_EQ(packed.status, 0) << packed.err;
            fs::remove(dataFile);
            return;
        }
        EXPECT_EQ(packed.status, 1);
        const std::vector<std::string> lines = Lines(packed.err);
        EXPECT_EQ(lines.size(), lineCount) << packed.err;
        for (const std::string& seen : lines) {
            EXPECT_NE(seen.find(line), std::string::npos) << line << "\n" << packed.err;
        }
        EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
    }
};

TEST_F(PackHostileNamesTest, ProgramFieldsTheLauncherRefusesAreExplained) {
    size_t checked = 0;
    for (const HostileName& row : HostileNames()) {
        if (row.path != HostilePath::kRefused || row.text.find('\0') != std::string::npos) {
            continue; // a command-line argument ends at its first NUL
        }
        if (ToolIsWindowsBuild() && !Utf8ToUtf16(row.text)) {
            continue; // a Windows command line is UTF-16: bytes that are not UTF-8 cannot reach it
        }
        SCOPED_TRACE(row.Where());
        const Outcome packed = Tool({"pack", "--key", TEST_PRIVATE_KEY, "--program", row.text, "--name",
                                     "Setup_data", "--out", dataFile.string(), input.string()});
        EXPECT_EQ(packed.status, 1);
        EXPECT_EQ(packed.ErrLines(), 1u) << packed.err;
        EXPECT_NE(packed.err.find(ProgramLine(row)), std::string::npos) << ProgramLine(row) << "\n"
                                                                        << packed.err;
        ++checked;
    }
    EXPECT_GT(checked, 50u);
    EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
}

TEST_F(PackHostileNamesTest, EntriesOfAZipOrAFolderGetTheirVerdict) {
    for (const HostileName& row : HostileNames()) {
        SCOPED_TRACE(row.Where());
        const bool folder = !row.text.empty() && row.text.back() == '/';
        const fs::path zip = scratch.Path("entry.zip");
        std::ofstream(zip, std::ios::binary) << ZipBesideTheProgram({row.text});
        ExpectVerdict(zip, row.packs, EntryLine(row), 1);
        if (FolderCanHold(row.text)) {
            const fs::path tree = scratch.Path("entry");
            Touch(tree / "bin" / "setup.exe", "MZ program", 1700000000);
            if (folder) {
                fs::create_directories(tree / row.text);
            } else {
                Touch(tree / row.text, "planted", 1600000000);
            }
            ExpectVerdict(tree, row.packs, EntryLine(row), FolderLines(row));
            fs::remove_all(tree);
        }
    }
}

// Every entry the packager refuses, in one archive and, where Linux can hold them, in one folder:
// each is named on a line of its own (in a folder, also each entry below a faulty folder).
TEST_F(PackHostileNamesTest, EachRefusedEntryIsNamedOnALineOfItsOwn) {
    std::vector<std::string> names;
    std::vector<std::string> lines;
    const fs::path tree = scratch.Path("all");
    Touch(tree / "bin" / "setup.exe", "MZ program", 1700000000);
    std::vector<std::string> treeLines;
    size_t treeLineCount = 0;
    for (const HostileName& row : HostileNames()) {
        if (row.packs) {
            continue;
        }
        names.push_back(row.text);
        lines.push_back(EntryLine(row));
        if (FolderCanHold(row.text)) {
            if (row.text.back() == '/') {
                fs::create_directories(tree / row.text);
            } else {
                Touch(tree / row.text, "planted", 1600000000);
            }
            treeLines.push_back(EntryLine(row));
            treeLineCount += FolderLines(row);
        }
    }
    const fs::path zip = scratch.Path("all.zip");
    std::ofstream(zip, std::ios::binary) << ZipBesideTheProgram(names);
    for (const auto& [source, expected] : {std::pair(zip, lines), std::pair(tree, treeLines)}) {
        SCOPED_TRACE(source.filename());
        const Outcome packed =
            Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), source.string()}));
        EXPECT_EQ(packed.status, 1);
        const std::vector<std::string> seen = Lines(packed.err);
        EXPECT_EQ(seen.size(), source == zip ? expected.size() : treeLineCount) << packed.err;
        for (const std::string& line : expected) {
            EXPECT_NE(packed.err.find(line), std::string::npos) << line;
        }
        for (const std::string& line : seen) {
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const std::string& fragment) {
                return line.find(fragment) != std::string::npos;
            })) << line;
        }
        EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
    }
}

} // namespace
