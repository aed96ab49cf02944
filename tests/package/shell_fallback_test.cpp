// Unpacking when the shell's ZIP handler fails partway: wherever it fails, what it made is removed
// and the built-in storage fills the same folder from the proven ZIP file; only a failure of the
// built-in storage fails the unpacking. The shell is a fake that fails at one point per case.
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "fake_shell.h"
#include "fake_storage.h"
#include "file_checks.h"
#include "tests/package/zip/zip_writer.h"
#include "win32/work_folder.h"
#include "zip_unpack_fixture.h"

namespace {

// What the shell presents: other contents than the ZIP file's, and one file of its own, so that
// the result shows which storage made it.
FakeElement ShellTree() {
    FakeElement root =
        FakeStorage(L"", {
                             FakeStream(L"shell-only.txt", "made by the shell"),
                             FakeStream(L"readme.txt", "shell readme"),
                             FakeStorage(L"sub",
                                         {
                                             FakeStream(L"page.bin", "shell page"),
                                             FakeStorage(L"deeper", {FakeStream(L"last.bin", "shell last")}),
                                         }),
                         });
    return root;
}

FakeElement& Sub(FakeElement& root) {
    return root.children[2];
}
FakeElement& Deeper(FakeElement& root) {
    return Sub(root).children[1];
}
FakeElement& Last(FakeElement& root) {
    return Deeper(root).children[0];
}
FakeElement& Page(FakeElement& root) {
    return Sub(root).children[0];
}

const FolderTree kShellCopy = {
    {L"shell-only.txt", "made by the shell"},
    {L"readme.txt", "shell readme"},
    {L"sub\\", ""},
    {L"sub\\page.bin", "shell page"},
    {L"sub\\deeper\\", ""},
    {L"sub\\deeper\\last.bin", "shell last"},
};

const FolderTree kBuiltInCopy = {
    {L"readme.txt", "zip readme"},          {L"sub\\", ""},
    {L"sub\\page.bin", "zip page"},         {L"sub\\deeper\\", ""},
    {L"sub\\deeper\\last.bin", "zip last"},
};

struct ShellCase {
    const char* name;
    bool binds;                                // false: the shell cannot bind the ZIP file at all
    std::function<void(FakeElement&)> breakAt; // where the shell fails
    const FolderTree* expected;
};

const ShellCase kCases[] = {
    {"binding", false, [](FakeElement&) {}, &kBuiltInCopy},
    {"first enumeration", true, [](FakeElement& root) { root.children[0].enumerationFails = true; },
     &kBuiltInCopy},
    {"later enumeration", true, [](FakeElement& root) { Last(root).enumerationFails = true; }, &kBuiltInCopy},
    {"opening a folder", true, [](FakeElement& root) { Deeper(root).openFails = true; }, &kBuiltInCopy},
    {"opening a file", true, [](FakeElement& root) { Last(root).openFails = true; }, &kBuiltInCopy},
    {"failing read", true, [](FakeElement& root) { Page(root).readFails = true; }, &kBuiltInCopy},
    {"short read", true, [](FakeElement& root) { Page(root).size += 1; }, &kBuiltInCopy},
    {"more than declared", true, [](FakeElement& root) { Last(root).size -= 1; }, &kBuiltInCopy},
    {"nothing (the shell's copy is kept)", true, [](FakeElement&) {}, &kShellCopy},
};

class ShellFallbackTest : public ZipUnpackTest {
  protected:
    ShellFallbackTest() : ZipUnpackTest(L"shell-fallback") {}
    void TearDown() override {
        UseFakeShell(nullptr, nullptr);
        ZipUnpackTest::TearDown();
    }
    // Only the ZIP file beside the work folder, and nothing once the work folder is removed.
    void ExpectCleanAfterRemoval() const {
        EXPECT_TRUE(RemoveTree(folder_));
        EXPECT_TRUE(IsGone(folder_));
        const FolderTree left = ReadFolderTree(base_);
        EXPECT_EQ(left.size(), 1u);
        EXPECT_EQ(left.count(L"archive.zip"), 1u);
    }
};

TEST_F(ShellFallbackTest, EveryShellFailureEndsInTheBuiltInCopy) {
    for (const ShellCase& test : kCases) {
        SCOPED_TRACE(test.name);
        WriteZip(BuildTestZip({
            {"readme.txt", "zip readme"},
            {"sub/page.bin", "zip page"},
            {"sub/deeper/last.bin", "zip last"},
        }));
        FakeElement shell = ShellTree();
        test.breakAt(shell);
        FakeLog log;
        UseFakeShell(test.binds ? &shell : nullptr, &log);

        EXPECT_TRUE(Unpack());

        EXPECT_EQ(ReadFolderTree(folder_), *test.expected);
        EXPECT_EQ(log.liveObjects, 0) << "every storage, enumerator and stream of the shell released";
        EXPECT_FALSE(log.otherArguments);
        ExpectCleanAfterRemoval();
        UseFakeShell(nullptr, nullptr);
        DeleteFileW(zipPath_.c_str());
    }
}

// An elevated launcher unpacks with its own storage only: a shell that would bind is never asked.
TEST_F(ShellFallbackTest, BuiltInOnlyNeverAsksTheShell) {
    WriteZip(BuildTestZip({
        {"readme.txt", "zip readme"},
        {"sub/page.bin", "zip page"},
        {"sub/deeper/last.bin", "zip last"},
    }));
    FakeElement shell = ShellTree();
    FakeLog log;
    UseFakeShell(&shell, &log);

    EXPECT_TRUE(Unpack(UnpackSource::kBuiltInOnly));

    EXPECT_EQ(ReadFolderTree(folder_), kBuiltInCopy);
    EXPECT_TRUE(log.opened.empty()) << "the shell's storage was never opened";
    ExpectCleanAfterRemoval();
}

TEST_F(ShellFallbackTest, FailsOnlyWhenTheBuiltInStorageFailsToo) {
    WriteZip("not a zip file at all");
    FakeElement shell = ShellTree();
    Last(shell).readFails = true;
    FakeLog log;
    UseFakeShell(&shell, &log);

    EXPECT_FALSE(Unpack());

    // The shell's partial copy was removed before the built-in storage was tried.
    EXPECT_TRUE(ReadFolderTree(folder_).empty());
    EXPECT_EQ(log.liveObjects, 0);
    ExpectCleanAfterRemoval();
}

} // namespace
