// A refused name is explained by the part at fault and what is wrong with it, not by the whole rule.
#include <gtest/gtest.h>

#include "pack_tool_fixture.h"

namespace {

TEST_F(PackToolTest, RefusedNamesNameThePartAtFault) {
    const struct {
        std::string program;  // --program, or "" to plant the bad name in the folder instead
        std::string entry;    // a file to add to the folder
        std::string expected; // the explanation on stderr
    } cases[] = {
        {"..\\bin\\setup.exe", "", "its part \"..\": it is \"..\""},
        {"C:\\bin\\setup.exe", "", "its part \"C:\": it contains ':'"},
        {"\\bin\\setup.exe", "", "it begins with a separator, so it leaves the work folder"},
        {".\\.\\", "", "no name is left once empty and \".\" parts are dropped"},
        {"bin\\nul.txt", "", "its part \"nul.txt\": it is the device name nul"},
        {"bin\\setup.exe.", "", "its part \"setup.exe.\": it ends in a dot"},
        {"", "docs/COM1 .txt",
         "its part \"COM1 .txt\" is not a name Windows keeps as it is: it is the device name COM1"},
        {"", "docs/a?b", "its part \"a?b\" is not a name Windows keeps as it is: it contains '?'"},
        {"", "trailing ", "\"trailing \" is not a name Windows keeps as it is: it ends in a space"},
        {"", "bell\x07", "it contains the control character U+0007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + c.entry);
        const std::filesystem::path bad = input / c.entry;
        if (!c.entry.empty()) {
            Touch(bad, "x", 1600000000);
        }
        const Outcome packed = Tool({"pack", "--key", TEST_PRIVATE_KEY, "--program",
                                     c.program.empty() ? "bin\\setup.exe" : c.program, "--name", "Setup_data",
                                     "--out", dataFile.string(), input.string()});
        EXPECT_EQ(packed.status, 1);
        EXPECT_NE(packed.err.find(c.expected), std::string::npos) << packed.err;
        EXPECT_EQ(packed.ErrLines(), 1u) << packed.err;
        if (!c.entry.empty()) {
            std::filesystem::remove(bad);
        }
    }
    EXPECT_TRUE(FolderListing(outFolder).empty());
}

} // namespace
