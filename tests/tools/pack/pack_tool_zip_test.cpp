// A .zip input is read with the launcher's own reader: every archive the launcher's storage refuses is
// refused by pack before anything is written and by inspect --list, one line naming the entry and the
// reason; names come from a matching Unicode Path field, as the launcher takes them.
#include <gtest/gtest.h>

#include <fstream>

#include "crypto/engine_factory.h"
#include "pack_tool_fixture.h"
#include "pack_tool_zip_cases.h"
#include "tools/pack/data_file_writer.h"
#include "tools/pack/rsa_keys.h"

namespace {

namespace fs = std::filesystem;

class PackToolZipTest : public PackToolTest {
  protected:
    fs::path WriteZip(const std::string& name, const std::string& bytes) const {
        const fs::path path = scratch.Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A data file around the archive as it is, written without pack's checks, for inspect to judge.
    fs::path DataFileAround(const fs::path& zip, const std::wstring& program) const {
        const fs::path data = scratch.Path("unchecked/Setup_data");
        fs::create_directories(data.parent_path());
        const EngineFactory factory;
        WriteDataFile(zip.string(), {program, L"", L"Setup_data"}, LoadPrivateKey(TEST_PRIVATE_KEY), factory,
                      data.string());
        return data;
    }
};

size_t CountLines(const std::string& text, const std::string& start) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find("\n" + start, at)) != std::string::npos; ++at) {
        ++count;
    }
    return count + (text.rfind(start, 0) == 0 ? 1 : 0);
}

TEST_F(PackToolZipTest, ArchivesTheLauncherRefusesAreRefusedWithOneLine) {
    for (const RefusedZip& c : RefusedZips()) {
        SCOPED_TRACE(c.file);
        const fs::path zip = WriteZip(c.file, c.bytes);
        const Outcome packed =
            Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), zip.string()}));
        EXPECT_EQ(packed.status, 1);
        EXPECT_EQ(packed.ErrLines(), 1u) << packed.err;
        EXPECT_NE(packed.err.find(c.line), std::string::npos) << packed.err;
        EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});

        const fs::path data = DataFileAround(zip, L"bin\\setup.exe");
        const Outcome inspected = Tool({"inspect", "--pub", TEST_PUBLIC_KEY, "--list", data.string()});
        EXPECT_EQ(inspected.status, 1) << inspected.out;
        EXPECT_EQ(CountLines(inspected.out, "refused: "), 1u) << inspected.out;
        // The same reason; the archive itself is "the archive" there.
        EXPECT_NE(inspected.out.find(c.line.substr(c.line.find(':'))), std::string::npos) << inspected.out;
        EXPECT_NE(inspected.out.find("\nrefused\n"), std::string::npos) << inspected.out;
    }
}

// As WinRAR and 7-Zip write a name outside the OEM code page: '?' for each such character in the stored
// name, no UTF-8 flag, the real name in a Unicode Path field. The program is found under that name.
TEST_F(PackToolZipTest, NamesComeFromAMatchingUnicodePathField) {
    const std::string folder = "\xe7\xa8\x8b\xe5\xba\x8f"; // U+7A0B U+5E8F
    const std::string unicode = folder + "/setup.exe";
    const fs::path zip = WriteZip("unicode.zip", UnicodePathZip(folder));
    const std::string programField = folder + "\\setup.exe";

    const Outcome packed = Tool({"pack", "--key", TEST_PRIVATE_KEY, "--program", programField, "--name",
                                 "Setup_data", "--out", dataFile.string(), zip.string()});
    EXPECT_EQ(packed.status, 0) << packed.err;
    const Outcome listed = Tool({"inspect", "--pub", TEST_PUBLIC_KEY, "--list", dataFile.string()});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("  " + unicode + "\n"), std::string::npos) << listed.out;

    // The stored name is not the one the launcher writes: a program named by it is not found.
    fs::remove(dataFile);
    const Outcome stored = Tool({"pack", "--key", TEST_PRIVATE_KEY, "--program", "setup.exe", "--name",
                                 "Setup_data", "--out", dataFile.string(), zip.string()});
    EXPECT_EQ(stored.status, 1);
    EXPECT_NE(stored.err.find("is not a file in"), std::string::npos) << stored.err;
    EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
}

} // namespace
