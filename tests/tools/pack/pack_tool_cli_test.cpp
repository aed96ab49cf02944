// The packager's command-line conventions (help, version, --opt=value, stray arguments, exit codes
// 0/1/2 with the system's reason for file errors), its clean end on a signal, and inspect --exe, which
// takes the key built into a launcher executable.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "launcher_image.h"
#include "pack_tool_fixture.h"
#include "tools/pack/rsa_keys.h"

namespace {

namespace fs = std::filesystem;

// The cases run in order on one output folder. The one successful pack creates the data file, so
// it must stay ahead of the inspect cases that read it. Each text is a fragment to be found in the
// output, not the whole of it.
TEST_F(PackToolTest, CommandLineConventions) {
    const std::string key = TEST_PRIVATE_KEY;
    const std::string pub = TEST_PUBLIC_KEY;
    const std::string out = dataFile.string();
    // Never created, so it serves both as a file that cannot be read and as a parent folder in
    // which nothing can be created.
    const std::string missing = scratch.Path("missing").string();
    const struct {
        std::vector<std::string> args;
        int status;
        bool onStdout; // where text is expected: help and version on stdout, errors on stderr
        std::string text;
    } cases[] = {
        {{"--help"}, 0, true, "exit status: 0 success; 1 the work failed"},
        {{"-h"}, 0, true, "tarnwick-pack inspect (--pub KEY.pub | --exe LAUNCHER.exe)"},
        {{"pack", "--help"}, 0, true, "usage: tarnwick-pack pack"},
        {{"inspect", "-h"}, 0, true, "usage: tarnwick-pack inspect"},
        {{"keygen", "--help"}, 0, true, "exit status: 0 success"},
        {{"pack", "--bogus", "--help"}, 0, true, "usage: tarnwick-pack pack"},
        {{"--version"}, 0, true, "tarnwick-pack 1."},
        {{}, 2, false, "usage:"},
        {{"frob"}, 2, false, "unknown command frob"},
        {{"pack", "--key=" + key, "--program=bin\\setup.exe", "--name=Setup_data", "--out=" + out,
          input.string(), "stray"},
         2,
         false,
         "unexpected argument stray (see tarnwick-pack pack --help)"},
        {{"pack", "--key", key, "--program", "bin\\setup.exe", "--out", out, input.string()},
         2,
         false,
         "give exactly one of --name and --exe"},
        {{"pack", "--quiet=yes"}, 2, false, "option --quiet takes no value"},
        {{"inspect", "--pub", pub, "--bogus", out}, 2, false, "unknown option --bogus"},
        {{"inspect", "--pub"}, 2, false, "option --pub needs a value"},
        {{"keygen"}, 2, false, "missing OUT"},
        {{"pack", "--key=" + key, "--program=bin\\setup.exe", "--name=Setup_data", "--out=" + out,
          input.string()},
         0,
         true,
         "wrote " + out},
        {{"pack", "--key=" + key, "--program=bin\\setup.exe", "--name=Setup_data", "--out=", input.string()},
         2,
         false,
         "option --out needs a value"},
        {{"help", "pack"}, 0, true, "usage: tarnwick-pack pack"},
        {{"help", "frob"}, 2, false, "unknown command frob"},
        {{"pack", "--key=" + key, "--program=bin\\setup.exe", "--name=Setup_data", "--out=" + out, "--store",
          "--level", "3", input.string()},
         2,
         false,
         "give at most one of --store and --level"},
        {{"pack", "--key=" + key, "--program=bin\\setup.exe", "--name=Setup_data", "--out=" + out,
          "--level=0", input.string()},
         2,
         false,
         "--level 0 is not a deflate level from 1 to 9"},
        {{"inspect", "--pub=" + pub, "--", out}, 0, true, "accepted"},
        {{"inspect", "--pub", pub, "--name", "Other_data", out}, 1, true, "refused"},
        {{"inspect", "--pub", pub, missing},
         1,
         false,
         "cannot read " + missing + ": No such file or directory"},
        {{"inspect", "--pub", missing, out},
         1,
         false,
         "cannot read the public key " + missing + ": No such file or directory"},
        {{"keygen", missing + "/key.pem"},
         1,
         false,
         "cannot create " + missing + "/key.pem: No such file or directory"},
        {{"pack", "--key", key, "--program", "bin\\setup.exe", "--name", "Setup_data", "--out",
          missing + "/x_data", input.string()},
         1,
         false,
         "cannot create " + missing + "/x_data: No such file or directory"},
    };
    for (const auto& c : cases) {
        // The first two arguments name the case in a failure message; the case without arguments
        // has no c.args[0] to show.
        SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const Outcome outcome = Tool(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        const std::string& text = c.onStdout ? outcome.out : outcome.err;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // The inspect case for Other_data exits with 1 but gives its verdict on stdout, so it is
        // exempt; errors reported on stderr must leave stdout empty.
        if (c.status != 0 && !c.onStdout) {
            EXPECT_EQ(outcome.out, "");
        }
        // Success must also be free of warnings, which holds for the pack case because its output
        // file bears the name given with --name.
        if (c.status == 0) {
            EXPECT_EQ(outcome.err, "");
        }
    }
    // Neither the refused packs nor the successful one may leave anything else behind, and the
    // refused ones that name the same output must not remove the file already there.
    EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{"Setup_data"});
    // A failed create must not make the parent folder on the way.
    EXPECT_FALSE(fs::exists(missing));
}

// With --exe the data file's name comes from the launcher's: Setup.exe gives Setup_data. Another
// output name still packs with status 0 but draws a warning, while SETUP_DATA, which differs only
// in case, draws none.
TEST_F(PackToolTest, OutputNamedOtherwiseThanItsDataFileNameIsWarnedAbout) {
    const fs::path elsewhere = outFolder / "Other_data";
    const std::string launcher = scratch.Path("Setup.exe").string();
    // The image carries the public half of the private key that PackArgs passes with --key.
    WriteBytes(launcher, LauncherImage(LoadPublicKey(TEST_PUBLIC_KEY)));
    const Outcome packed = Tool(PackArgs({"--exe", launcher, "--out", elsewhere.string(), input.string()}));
    EXPECT_EQ(packed.status, 0);
    EXPECT_NE(packed.err.find("warning: " + elsewhere.string() + " was packed for the name Setup_data"),
              std::string::npos)
        << packed.err;
    const Outcome matching =
        Tool(PackArgs({"--exe", launcher, "--out", (outFolder / "SETUP_DATA").string(), input.string()}));
    EXPECT_EQ(matching.status, 0);
    EXPECT_EQ(matching.err, "");
}

// A program that an elevated or SYSTEM launcher does not start, or a package that brings the
// folder it makes for the program's TEMP, is packed with one warning line each; the types it starts
// by the system's own programs, in any letter case, pack without one.
TEST_F(PackToolTest, WhatDoesNotStartElevatedIsWarnedAbout) {
    const std::string typeWarning =
        "is not started by an elevated or SYSTEM launcher, which starts only "
        ".exe, .com, .msi, .bat and .cmd programs (\"Cannot start the process.\")";
    const std::string tempWarning =
        "takes the name of the folder that an elevated or SYSTEM launcher makes for "
        "the program's TEMP, so such a launcher does not start it (\"Cannot start the process.\")";
    const struct {
        std::string program;
        std::string extra; // another file of the package, "" for none
        std::string warning;
    } cases[] = {
        {"bin\\setup.exe", "", ""},
        {"tool.COM", "", ""},
        {"setup.msi", "", ""},
        {"run.bat", "", ""},
        {"sub/Run.Cmd", "", ""},
        {"site.url", "", "warning: --program site.url " + typeWarning},
        {"settings.reg", "", "warning: --program settings.reg " + typeWarning},
        {"README", "", "warning: --program README " + typeWarning},
        {"v1.exe/notes", "", "warning: --program v1.exe/notes " + typeWarning},
        {"bin\\setup.exe", "~temp/x.txt", "warning: \"~temp/\" " + tempWarning},
        {"bin\\setup.exe", "~TEMP", "warning: \"~TEMP\" " + tempWarning},
        {"bin\\setup.exe", "bin/~temp", ""},
        {"bin\\setup.exe", "~temporary", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.extra);
        fs::remove_all(input);
        fs::remove_all(outFolder);
        fs::create_directories(outFolder);
        std::string program = c.program;
        for (char& ch : program) {
            ch = ch == '\\' ? '/' : ch;
        }
        Touch(input / program, "a program", 1700000000);
        if (!c.extra.empty()) {
            Touch(input / c.extra, "the package's", 1700000000);
        }
        const Outcome packed = Tool({"pack", "--key", TEST_PRIVATE_KEY, "--program", c.program, "--name",
                                     "Setup_data", "--out", dataFile.string(), "--quiet", input.string()});
        EXPECT_EQ(packed.status, 0) << packed.err;
        EXPECT_TRUE(fs::exists(dataFile));
        if (c.warning.empty()) {
            EXPECT_EQ(packed.err, "");
        } else {
            EXPECT_EQ(packed.err, "tarnwick-pack: " + c.warning + "\n");
        }
    }
}

TEST_F(PackToolTest, SignalsRemoveEveryTemporaryFile) {
    // Random bytes do not deflate, so zipping takes long enough to be caught with the packager's
    // temporary file in the output folder.
    std::vector<uint8_t> noise(24 << 20);
    std::mt19937_64 random(7);
    for (size_t i = 0; i < noise.size(); i += 8) {
        const uint64_t value = random();
        std::memcpy(noise.data() + i, &value, 8);
    }
    WriteBytes(input / "noise.bin", noise);
    const std::vector<std::string> args =
        PackArgs({"--name", "Setup_data", "--out", dataFile.string(), input.string()});
    struct Case {
        int signal;
        int status;
    };
    // Under Wine, SIGINT reaches the Windows packager as Ctrl+C (CTRL_C_EVENT), through the console
    // handler. Both zip into their own temporary file, so that is the one file to catch.
    const bool windows = ToolIsWindowsBuild();
    const std::vector<Case> cases = windows ? std::vector<Case>{{SIGINT, 130}}
                                            : std::vector<Case>{{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    const size_t temporaryFiles = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        const pid_t pid = StartTool(args, scratch.Path(""));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (FolderListing(outFolder).size() < temporaryFiles &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(FolderListing(outFolder).size(), temporaryFiles) << "the packager's temporary file";
        kill(pid, c.signal);
        const Outcome outcome = FinishTool(pid, scratch.Path(""));
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.err.find("interrupted"), std::string::npos) << outcome.err;
        EXPECT_EQ(FolderListing(outFolder), std::vector<std::string>{});
    }
}

TEST_F(PackToolTest, InspectTakesTheKeyBuiltIntoALauncher) {
    // Every case below inspects this data file, so the test stops here if packing fails.
    ASSERT_EQ(Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), input.string()})).status, 0);
    const RsaPublicKey key = LoadPublicKey(TEST_PUBLIC_KEY);
    RsaPublicKey other = key;
    // One flipped bit leaves a record of the right size and layout, so the image still parses and
    // the refusal comes from checking the header block against the key.
    other.modulus[500] ^= 0x10;
    const fs::path launcher = scratch.Path("Setup.exe");
    const std::vector<uint8_t> image = LauncherImage(key);
    // The third image is cut to 0x300 bytes: its headers are whole, but its section, which starts
    // at 0x200 and is 0x600 long, should run to 0x800. The last case passes the data file itself
    // as the launcher, which fails at the first header.
    const struct {
        std::vector<uint8_t> image;
        int status;
        std::string text;
    } cases[] = {
        {image, 0, "accepted"},
        {LauncherImage(other), 1, "refused: the header block was not made with this key"},
        {std::vector<uint8_t>(image.begin(), image.begin() + 0x300), 1,
         "is not a 64-bit Windows executable with a built-in key: it ends early"},
        {ReadBytes(dataFile), 1, "is not a 64-bit Windows executable with a built-in key: no MZ header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case overwrites the same launcher path, so only the contents differ between runs.
        WriteBytes(launcher, c.image);
        const Outcome outcome = Tool({"inspect", "--exe", launcher.string(), dataFile.string()});
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        // Verdicts and errors can arrive on different streams, so both are searched together.
        EXPECT_NE((outcome.out + outcome.err).find(c.text), std::string::npos) << outcome.out << outcome.err;
    }
}

} // namespace
