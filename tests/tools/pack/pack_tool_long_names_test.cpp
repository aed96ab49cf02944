// Names that unpack on Linux and under Wine but not on every Windows volume: a part over 255 UTF-16
// units and a name shaped like the short alias of a long name beside it are refused; a path over 150
// units is packed with a warning, since programs that are not long-path aware may not open it. The
// lengths count UTF-16 units, not bytes: the input is a .zip, which carries names a Linux folder
// cannot hold.
#include <gtest/gtest.h>

#include <fstream>

#include "pack_tool_fixture.h"
#include "zip_beside_program.h"

namespace {

// count copies of text.
std::string Repeat(const std::string& text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

TEST_F(PackToolTest, LongPartsAliasesAndLongPaths) {
    const std::string face = "\xF0\x9F\x98\x80"; // U+1F600: two UTF-16 units, four bytes
    const std::string han = "\xE4\xB8\xAD";      // U+4E2D: one unit, three bytes
    const struct {
        const char* name;
        std::vector<std::string> entries; // beside bin/setup.exe
        int status;
        std::string expected; // on stderr; "" for no refusal and no warning
    } cases[] = {
        {"part of 256 units",
         {"docs/" + std::string(256, 'a')},
         1,
         "its part \"" + std::string(256, 'a') +
             "\" is 256 UTF-16 code units long; Windows keeps at most 255"},
        {"folder part of 256 units",
         {std::string(256, 'f') + "/a.txt"},
         1,
         "is 256 UTF-16 code units long; Windows keeps at most 255"},
        {"128 characters outside the BMP are 256 units",
         {"docs/" + Repeat(face, 128)},
         1,
         "is 256 UTF-16 code units long; Windows keeps at most 255"},
        {"part of 255 units",
         {std::string(140, 'd') + "/" + std::string(255, 'b')},
         0,
         "tarnwick-pack: warning: "},
        {"200 characters of three bytes are 200 units",
         {Repeat(han, 100) + "/" + Repeat(han, 100)},
         0,
         "is 201 UTF-16 code units long; programs that are not long-path aware may not open it"},
        {"alias beside the long name",
         {"PROGRA~1/a.txt", "Program Files/b.txt"},
         1,
         "\"PROGRA~1\" looks like the short name Windows may give \"Program Files\" beside it; the two "
         "could land on one file"},
        {"alias in lower case, file with an extension",
         {"docs/setupd~2.txt", "docs/setup data.txt"},
         1,
         "\"setupd~2.txt\" looks like the short name Windows may give \"setup data.txt\" beside it"},
        {"alias in another folder than the long name",
         {"PROGRA~1/a.txt", "other/Program Files/b.txt"},
         0,
         ""},
        {"path of 151 units",
         {std::string(151, 'p')},
         0,
         "tarnwick-pack: warning: \"" + std::string(151, 'p') +
             "\" is 151 UTF-16 code units long; programs that are not long-path aware may not open it"},
        {"path of 150 units", {std::string(150, 'p')}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path zip = scratch.Path("names.zip");
        std::ofstream(zip, std::ios::binary | std::ios::trunc) << ZipBesideTheProgram(c.entries);

        const Outcome packed =
            Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), zip.string()}));

        EXPECT_EQ(packed.status, c.status) << packed.err;
        if (c.expected.empty()) {
            EXPECT_EQ(packed.err.find("tarnwick-pack: "), std::string::npos) << packed.err;
        } else {
            EXPECT_NE(packed.err.find(c.expected), std::string::npos) << packed.err;
        }
        // A refusal writes nothing; a warning does not stop the data file.
        EXPECT_EQ(std::filesystem::exists(dataFile), c.status == 0);
        std::filesystem::remove(dataFile);
    }
}

} // namespace
