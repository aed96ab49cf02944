// The tarnwick-pack command as a user runs it: bad input gets one line on stderr, a non-zero exit
// and no file; a folder or a ZIP file packs into a data file that inspect accepts and whose archive
// unzips to the input.
#include <gtest/gtest.h>

#include <fstream>

#include "launcher_image.h"
#include "pack_tool_fixture.h"
#include "tests/package/openssl_reference.h"
#include "tests/package/test_files.h"
#include "tools/pack/rsa_keys.h"

namespace {

namespace fs = std::filesystem;

// The table's rows share one loop and one set of checks, so a row has only to name its arguments
// and the text that tells its refusal from the others. A new row should carry a single fault,
// because pack reports one line and an earlier check would hide the one meant.
TEST_F(PackToolTest, BadInputIsRefusedWithOneLineAndNoFile) {
    // A real RSA key, only too short: it parses as PEM, so the refusal has to come from the size
    // check and not from the reader of the file.
    const fs::path smallKey = scratch.Path("small.pem");
    ASSERT_EQ(0, std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" +
                              smallKey.string() + "' 2>/dev/null")
                                 .c_str()));
    // Used twice below: as a --key that is not PEM, and as an INPUT that is not a ZIP archive.
    const fs::path notAKey = scratch.Path("note.txt");
    std::ofstream(notAKey) << "not a key\n";
    const std::string out = dataFile.string();
    const std::string in = input.string();
    const std::string key = TEST_PRIVATE_KEY;
    const std::string program = "bin\\setup.exe";

    // The length rows sit one past their limits. 128 characters stand against 127 for --program
    // and --args; for --name, 187 times 'n' and the 5 of "_data" make 192 against 191, with the
    // ending kept valid so that only the length is wrong.
    const struct {
        std::vector<std::string> args;
        // Looked for anywhere in stderr, so a row may leave out the part of the line that holds a
        // scratch path.
        std::string message;
    } cases[] = {
        {{"pack", "--key", "/no/such.pem", "--program", program, "--name", "Setup_data", "--out", out, in},
         "cannot read the private key /no/such.pem"},
        {{"pack", "--key", notAKey.string(), "--program", program, "--name", "Setup_data", "--out", out, in},
         "is not a PEM private key"},
        {{"pack", "--key", smallKey.string(), "--program", program, "--name", "Setup_data", "--out", out, in},
         "is not an 8192-bit RSA key"},
        {{"pack", "--key", key, "--program", "", "--name", "Setup_data", "--out", out, in},
         "--program is empty"},
        {{"pack", "--key", key, "--program", std::string(128, 'p'), "--name", "Setup_data", "--out", out, in},
         "--program is too long: 128 UTF-16 code units, at most 127"},
        {{"pack", "--key", key, "--program", program, "--args", std::string(128, 'a'), "--name", "Setup_data",
          "--out", out, in},
         "--args is too long: 128 UTF-16 code units, at most 127"},
        {{"pack", "--key", key, "--program", program, "--name", std::string(187, 'n') + "_data", "--out", out,
          in},
         "too long: 192 UTF-16 code units, at most 191"},
        {{"pack", "--key", key, "--program", program, "--name", "Setup.dat", "--out", out, in},
         "does not end in \"_data\""},
        {{"pack", "--key", key, "--program", program, "--exe", "Setup.bin", "--name", "Setup_data", "--out",
          out, in},
         "give exactly one of --name and --exe"},
        {{"pack", "--key", key, "--program", "bin\\other.exe", "--name", "Setup_data", "--out", out, in},
         "--program bin\\other.exe is not a file in"},
        {{"pack", "--key", key, "--program", "bin", "--name", "Setup_data", "--out", out, in},
         "is not a file in"},
        {{"pack", "--key", key, "--program", program, "--name", "Setup_data", "--out", out, in + "/missing"},
         "cannot read " + in + "/missing"},
        {{"pack", "--key", key, "--program", program, "--name", "Setup_data", "--out", out, notAKey.string()},
         "note.txt: not a ZIP archive the launcher reads: it has no end record\n"},
        {{"pack", "--key", key, "--program", program, "--name", "Setup_data", "--out", outFolder.string(),
          in},
         "is a folder"},
        {{"pack", "--key", key, "--program", program, "--name", "Setup_data", "--out", out}, "missing INPUT"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Outcome outcome = Tool(cases[i].args);
        EXPECT_NE(outcome.status, 0);
        EXPECT_NE(outcome.err.find(cases[i].message), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        // Nothing empties outFolder between rows, so a file left by one row also fails the rows
        // after it.
        EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
    }
}

TEST_F(PackToolTest, PackedFolderIsAcceptedByInspectAndUnzipsToTheInput) {
    // The launcher lies outside outFolder, so the listing below shows only what pack itself wrote.
    const fs::path launcher = scratch.Path("dist/Setup.exe");
    fs::create_directories(launcher.parent_path());
    // The image carries the public half of the test key pair.
    WriteBytes(launcher, LauncherImage(LoadPublicKey(TEST_PUBLIC_KEY)));
    // --exe takes the place of --name here; pack accepts exactly one of the two.
    const Outcome packed = Tool(
        PackArgs({"--args", "/S", "--exe", launcher.string(), "--out", dataFile.string(), input.string()}));
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{"Setup_data"}); // no leftovers

    const Outcome inspected = Tool({"inspect", "--pub", TEST_PUBLIC_KEY, dataFile.string()});
    EXPECT_EQ(inspected.status, 0) << inspected.out << inspected.err;
    // One search string for both lines, so their order and the lack of anything between them are
    // checked too.
    EXPECT_NE(inspected.out.find("program: bin\\setup.exe\narguments: /S\n"), std::string::npos)
        << inspected.out;
    // Differs from Setup_data in letter case alone, which must still match.
    EXPECT_EQ(Tool({"inspect", "--pub", TEST_PUBLIC_KEY, "--name", "SETUP_data", dataFile.string()}).status,
              0);
    const Outcome renamed =
        Tool({"inspect", "--pub", TEST_PUBLIC_KEY, "--name", "Other_data", dataFile.string()});
    EXPECT_NE(renamed.status, 0);
    // A name that does not match is a verdict on a readable file, so it is looked for on stdout
    // and not on stderr.
    EXPECT_NE(renamed.out.find("does not match Other_data"), std::string::npos) << renamed.out;

    // The archive, taken out with the reference reader and unpacked by Info-ZIP's unzip.
    ReferenceFile read;
    // Fatal on failure, since the steps below unpack read.payload.
    ASSERT_TRUE(ReferenceRead(ReadBytes(dataFile), TEST_PUBLIC_KEY, read));
    const fs::path zip = scratch.Path("payload.zip");
    WriteBytes(zip, read.payload);
    const fs::path unpacked = scratch.Path("unpacked");
    // With -o unzip overwrites without asking, so it cannot stop at a prompt.
    ASSERT_EQ(0, std::system(("unzip -q -o '" + zip.string() + "' -d '" + unpacked.string() + "'").c_str()));
    for (const char* name : {"bin/setup.exe", "caf\u00e9 \u4e2d.txt"}) {
        EXPECT_EQ(ReadBytes(unpacked / name), ReadBytes(input / name)) << name;
        // Compared for equality: the extended timestamp in a ZIP entry holds whole seconds, so an
        // input file whose time has a fraction would fail here.
        EXPECT_EQ(fs::last_write_time(unpacked / name), fs::last_write_time(input / name)) << name;
    }
    // A folder without files survives only if the archive has an entry for the folder itself.
    EXPECT_TRUE(fs::is_directory(unpacked / "empty"));
    EXPECT_LT(read.payload.size(), 100000u); // deflated
}

TEST_F(PackToolTest, ZipInputIsCarriedByteForByte) {
    // Python marks non-ASCII names as UTF-8 (flag bit 11), as the launcher needs; Info-ZIP does not.
    const fs::path zip = scratch.Path("given.zip");
    // Run from inside the input folder so that entry names are relative to it, as in
    // bin/setup.exe. Only files are written, so the empty folder is not in this archive.
    ASSERT_EQ(0, std::system(("cd '" + input.string() +
                              "' && python3 -c 'import os, sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                              "    for d, _, fs in os.walk(\".\"):\n"
                              "        [z.write(os.path.join(d, f)) for f in fs]' '" +
                              zip.string() + "'")
                                 .c_str()));
    const Outcome packed = Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), zip.string()}));
    ASSERT_EQ(packed.status, 0) << packed.err;
    ReferenceFile read;
    ASSERT_TRUE(ReferenceRead(ReadBytes(dataFile), TEST_PUBLIC_KEY, read));
    // Equal bytes mean that pack neither compressed the entries again nor rewrote the directory.
    EXPECT_EQ(read.payload, ReadBytes(zip));
}

TEST_F(PackToolTest, InspectRefusesTruncatedFilesAndIgnoresTrailingBytes) {
    ASSERT_EQ(Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), input.string()})).status, 0);
    // Read once before the loop, which overwrites dataFile; the rows are cut from this copy and
    // not from the row before.
    const std::vector<uint8_t> whole = ReadBytes(dataFile);
    const struct {
        // Bytes kept from the start. It must not exceed whole.size(), or the range built from it
        // runs past the end.
        size_t keep;
        size_t extra;
        const char* verdict;
    } cases[] = {
        {1023, 0, "refused: shorter than a header block"},
        {whole.size() - 1, 0, "payload: damaged or truncated"},
        {whole.size(), 4096, "accepted"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(c.keep));
        // With extra 0 this changes nothing; the last row appends 4096 bytes to the complete file.
        bytes.resize(bytes.size() + c.extra, 0x5A);
        WriteBytes(dataFile, bytes);
        const Outcome outcome = Tool({"inspect", "--pub", TEST_PUBLIC_KEY, dataFile.string()});
        EXPECT_NE(outcome.out.find(c.verdict), std::string::npos) << outcome.out;
        // Exit status 0 belongs to the accepted row alone. The std::string makes this a comparison
        // of text, not of pointers.
        EXPECT_EQ(outcome.status == 0, std::string(c.verdict) == "accepted");
    }
}

TEST_F(PackToolTest, UnreadableInputIsNamedInOneLine) {
    if (ToolIsWindowsBuild()) {
        GTEST_SKIP() << "another user cannot use this Wine prefix, and Wine gives root every file";
    }
    // Everything but the locked file must be usable by nobody, whatever the umask.
    const fs::path key = scratch.Path("key.pem");
    // A copy, so that its mode can be opened to nobody without changing the key the other tests
    // use.
    fs::copy_file(TEST_PRIVATE_KEY, key);
    const fs::path locked = input / "locked.txt";
    Touch(locked, "secret", 1600000000);
    // The scratch folder must be searchable to reach anything below it, and outFolder writable, so
    // that the locked file is the only obstacle left.
    for (const fs::path& path : {scratch.Path(""), input, outFolder, key}) {
        fs::permissions(path, fs::perms::all);
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(input)) {
        fs::permissions(entry.path(), fs::perms::all);
    }
    // Must follow the loop above, which opens locked.txt along with the rest. When the tests do
    // not run as root the tool keeps their user, and mode 0 stops the owner as well.
    fs::permissions(locked, fs::perms::none);

    const Outcome packed = RunTool({"pack", "--key", key.string(), "--program", "bin\\setup.exe", "--name",
                                    "Setup_data", "--out", dataFile.string(), input.string()},
                                   scratch.Path(""), true);
    EXPECT_NE(packed.status, 0);
    // The status alone would not do: the child also exits with 127 when it cannot become nobody or
    // start the tool. The path in the message tells a refusal by pack from those.
    EXPECT_NE(packed.err.find("cannot read " + locked.string()), std::string::npos) << packed.err;
    EXPECT_EQ(std::count(packed.err.begin(), packed.err.end(), '\n'), 1) << packed.err;
    EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
}

TEST_F(PackToolTest, InspectRefusesAFolderOnStderr) {
    const Outcome outcome = Tool({"inspect", "--pub", TEST_PUBLIC_KEY, outFolder.string()});
    EXPECT_NE(outcome.status, 0);
    // Nothing could be read, so there is no verdict to print, unlike the truncated files above.
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("cannot read " + outFolder.string()), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
}

TEST_F(PackToolTest, KeygenNeverReplacesAKey) {
    const fs::path existing = scratch.Path("key.pem");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the tool starts. It is not a key, and still must be kept.
    std::ofstream(existing) << "precious";
    const Outcome outcome = Tool({"keygen", existing.string()});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("already exists"), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadText(existing), "precious");
    // The refusal must also come before a public key is written beside the existing file.
    EXPECT_FALSE(fs::exists(scratch.Path("key.pub.pem")));
}

} // namespace
