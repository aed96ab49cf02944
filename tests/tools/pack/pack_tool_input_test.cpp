// What the packager takes from its input: symbolic links by their place in the folder, and only
// entry names that the launcher unpacks as they are; every refusal names each bad entry on a line of
// its own and leaves no file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "pack_tool_fixture.h"

namespace {

namespace fs = std::filesystem;

// The entry names that inspect --list shows, one per line after the size and time columns.
std::vector<std::string> ListedNames(const std::string& listing) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < listing.size()) {
        const size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        // "        size  YYYY-MM-DD HH:MM:SS  name"
        if (line.size() > 35 && line[12] == ' ' && line[13] == ' ' && line[18] == '-') {
            names.push_back(line.substr(35));
        }
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    return names;
}

TEST_F(PackToolTest, LinksArePackedByTheirOwnNameOrRefusedWithOneLine) {
    if (ToolIsWindowsBuild()) {
        // Wine shows a Linux link to a file as that file (Windows shows a link as a reparse point),
        // but a link to a folder as a reparse point: the Windows packager refuses every reparse point
        // without following it.
        fs::create_symlink("bin", input / "binlink");
        const Outcome packed =
            Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), input.string()}));
        EXPECT_EQ(packed.status, 1);
        EXPECT_EQ(packed.err, "tarnwick-pack: cannot pack the link " + input.string() +
                                  "\\binlink: links and junctions are not followed on Windows\n");
        EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
        return;
    }
    Touch(scratch.Path("outside/secret.txt"), "secret", 1600000000);
    const struct {
        std::string link;   // inside the input folder
        std::string target; // as the link holds it
        std::string error;  // empty: packed under the link's name
    } cases[] = {
        {"alias.exe", "bin/setup.exe", ""},
        {"bin/leak.txt", "../../outside/secret.txt", "leads outside the input folder"},
        {"binlink", "bin", "leads to a folder"},
        {"broken.txt", "nowhere.txt", "is broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const fs::path link = input / c.link;
        fs::create_symlink(c.target, link);
        const Outcome packed =
            Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), input.string()}));
        if (c.error.empty()) {
            EXPECT_EQ(packed.status, 0) << packed.err;
            const Outcome listed = Tool({"inspect", "--pub", TEST_PUBLIC_KEY, "--list", dataFile.string()});
            EXPECT_EQ(listed.status, 0) << listed.out;
            const std::vector<std::string> names = ListedNames(listed.out);
            EXPECT_EQ(names, (std::vector<std::string>{"alias.exe", "bin/", "bin/setup.exe",
                                                       "caf\u00e9 \u4e2d.txt", "empty/"}));
            // The link's entry carries the file's content: the program's 10 bytes.
            EXPECT_NE(listed.out.find("          10  "), listed.out.rfind("          10  ")) << listed.out;
            fs::remove(dataFile);
        } else {
            EXPECT_EQ(packed.status, 1);
            EXPECT_EQ(packed.ErrLines(), 1u) << packed.err;
            EXPECT_NE(packed.err.find("cannot pack the link " + link.string() + ": it " + c.error),
                      std::string::npos)
                << packed.err;
            EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
        }
        fs::remove(link);
    }
}

struct ZipFixture {
    fs::path zip;
    std::vector<std::string> names; // exactly these entries; a name ending in '/' is a folder
    std::string unmarked;           // this name is stored in code page 437 without the UTF-8 flag
};

// Writes the ZIP files in one Python run (Python marks non-ASCII names as UTF-8 and, unlike libzip,
// writes a name twice when told to).
void WriteZips(const std::vector<ZipFixture>& zips, const fs::path& folder) {
    std::string list;
    for (const ZipFixture& zip : zips) {
        list += zip.zip.string() + '\n' + (zip.unmarked.empty() ? "-" : zip.unmarked) + '\n';
        for (const std::string& name : zip.names) {
            list += name + '\n';
        }
        list += "--end--\n";
    }
    const fs::path listFile = folder / "zips.txt";
    std::ofstream(listFile) << list;
    const std::string script =
        "import sys, zipfile\n"
        "class Unmarked(zipfile.ZipInfo):\n"
        "    def _encodeFilenameFlags(self):\n"
        "        return self.filename.encode('cp437'), self.flag_bits\n"
        "for block in open(sys.argv[1], encoding='utf-8').read().split('--end--\\n')[:-1]:\n"
        "    path, unmarked, *names = block.split('\\n')[:-1]\n"
        "    with zipfile.ZipFile(path, 'w') as z:\n"
        "        for n in names:\n"
        "            info = (Unmarked if n == unmarked else zipfile.ZipInfo)(n)\n"
        "            z.writestr(info, b'' if n.endswith('/') else b'MZ program')\n";
    const fs::path scriptFile = folder / "zips.py";
    std::ofstream(scriptFile) << script;
    ASSERT_EQ(
        0,
        std::system(("python3 -W ignore '" + scriptFile.string() + "' '" + listFile.string() + "'").c_str()));
}

// Names refused for what they are beside each other, or for how they are stored; each name that is
// refused on its own is a row of the table of hostile names (pack_tool_name_fault_test.cpp).
TEST_F(PackToolTest, NamesTheLauncherWouldRefuseAreEachNamedOnALine) {
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> lines; // one per bad name
        bool folderToo;                 // also as files in a folder (Linux can hold these names)
        std::string unmarked = "";
    } cases[] = {
        {{"README.TXT", "readme.txt", "\u00c4rger/x", "\u00e4rger/y"},
         {"\"README.TXT\" and \"readme.txt\" differ only in letter case",
          "\"\u00c4rger\" and \"\u00e4rger\" differ only in letter case"},
         true},
        {{"twice.txt", "twice.txt"}, {"\"twice.txt\" is in the archive twice"}, false},
        {{"both", "both/inner.txt"}, {"\"both\" is both a file and a folder"}, false},
        {{"caf\u00e9.txt"}, {"\"caf\\x82.txt\": not marked as UTF-8"}, false, "caf\u00e9.txt"},
    };
    // Every case as a ZIP file, and those Linux can hold as a folder too.
    struct Source {
        fs::path path;
        size_t row;
    };
    std::vector<Source> sources;
    std::vector<ZipFixture> zips;
    for (size_t row = 0; row < std::size(cases); ++row) {
        std::vector<std::string> names = cases[row].names;
        names.push_back("bin/setup.exe");
        const fs::path zip = scratch.Path("names" + std::to_string(row) + ".zip");
        zips.push_back({zip, names, cases[row].unmarked});
        sources.push_back({zip, row});
        if (cases[row].folderToo) {
            const fs::path folder = scratch.Path("names" + std::to_string(row));
            for (const std::string& name : names) {
                if (name.back() == '/') {
                    fs::create_directories(folder / name);
                } else {
                    Touch(folder / name, "MZ program", 1600000000);
                }
            }
            sources.push_back({folder, row});
        }
    }
    WriteZips(zips, scratch.Path(""));

    for (const Source& source : sources) {
        SCOPED_TRACE(source.path.filename());
        const std::vector<std::string>& lines = cases[source.row].lines;
        const Outcome packed =
            Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), source.path.string()}));
        EXPECT_EQ(packed.status, 1);
        EXPECT_EQ(packed.ErrLines(), lines.size()) << packed.err;
        for (const std::string& line : lines) {
            EXPECT_NE(packed.err.find(line), std::string::npos) << line << "\n" << packed.err;
        }
        EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
    }
}

} // namespace
