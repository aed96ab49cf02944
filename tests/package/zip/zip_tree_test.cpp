// The tree over the directory, natively (ASCII case folding stands in for the file system's; the
// Windows suite repeats the clashes that need the real mapping): an archive is presented whole or
// refused, never with entries quietly left out. Single names come from the table of hostile names.
#include <gtest/gtest.h>

#include "package/zip/zip_tree.h"
#include "tests/common/hostile_names.h"
#include "tests/package/zip/memory_source.h"
#include "tests/package/zip/zip_writer.h"

namespace {

// An empty result means that the tree was refused. The directory goes out through the parameter
// because callers need it again, for instance to add up declared sizes.
std::optional<ZipTree> TreeOf(const std::vector<TestZipEntry>& entries,
                              std::optional<ZipDirectory>& directory, const std::string& bytes) {
    const MemorySource source(bytes);
    ZipDirectoryResult read = ReadZipDirectory(source);
    if (!read) {
        // Recorded as a failure so that a test expecting a refused tree cannot pass merely because
        // the directory could not be read.
        ADD_FAILURE() << "the directory reader refused the archive";
        return std::nullopt;
    }
    // Moved to the caller first, so the tree is built from the object that outlives this call.
    directory = std::move(*read);
    EXPECT_EQ(directory->entries.size(), entries.size());
    return ZipTree::Build(*directory);
}

// Names ending in a slash get the four bytes of content as well, which lets a test see that a
// folder's bytes are not counted.
std::vector<TestZipEntry> Files(std::initializer_list<const char*> names) {
    std::vector<TestZipEntry> entries;
    for (const char* name : names) {
        entries.emplace_back(name, "data");
    }
    return entries;
}

// Each row of the table of hostile names as the second entry (flagged UTF-8) of an archive: a path the
// rule refuses refuses the archive; any other is presented where the rule puts it.
TEST(ZipTree, EveryTableRowIsRefusedOrPresentedWhereTheRulePutsIt) {
    for (const HostileName& row : HostileNames()) {
        SCOPED_TRACE(row.Where());
        // Either separator at the end marks a folder. The empty check comes first because back()
        // needs a character.
        const bool folder = !row.text.empty() && (row.text.back() == '/' || row.text.back() == '\\');
        TestZipEntry entry{row.text, folder ? "" : "x"};
        entry.flags = 1u << 11;
        // The good entry in front shows that one refused name refuses the whole archive, not just
        // its own entry.
        const std::vector<TestZipEntry> entries = {{"good.txt", "good"}, entry};
        const std::string bytes = BuildTestZip(entries);
        std::optional<ZipDirectory> directory;
        const std::optional<ZipTree> tree = TreeOf(entries, directory, bytes);
        if (row.path == HostilePath::kRefused) {
            EXPECT_FALSE(tree.has_value());
            continue;
        }
        ASSERT_TRUE(tree.has_value());
        const std::wstring path = Utf8ToWide(row.normalized).value();
        size_t node = ZipTree::kRoot;
        // Walks one component per round. For "a\b" the ranges are 0 to 1 and 2 to 3, then start is
        // 4, past the size of 3, and the loop ends. The min turns a search that finds no separator
        // into the end of the path.
        for (size_t start = 0; start <= path.size();) {
            const size_t end = std::min(path.find(L'\\', start), path.size());
            const std::optional<size_t> child = tree->FindChild(node, path.substr(start, end - start));
            ASSERT_TRUE(child.has_value());
            // FindChild ignores case, so the spelling has to be compared separately.
            EXPECT_EQ(tree->Node(*child).name, path.substr(start, end - start));
            node = *child;
            start = end + 1;
        }
        EXPECT_EQ(tree->Node(node).isFolder, folder);
    }
}

TEST(ZipTree, RefusesArchivesWithNamesItCannotPresent) {
    struct Case {
        const char* what;
        std::vector<TestZipEntry> entries;
    };
    // Both orders are tried, because a folder can come into being through a path before its name
    // turns up as a file: "d/g" already makes the folder that "d" then clashes with. In the last
    // case "a" matches itself and the clash is between the folders "b" and "B" below it.
    const Case cases[] = {
        {"the same file twice", Files({"a", "b", "a"})},
        {"the same file after dropping \".\" and empty components", Files({"d/a", "./d//a"})},
        {"two files differing in case", Files({"readme.txt", "README.TXT"})},
        {"one folder spelled two ways", Files({"dir/x", "DIR/y"})},
        {"two folder entries spelled two ways", Files({"dir/", "Dir/"})},
        {"a file, then a folder of that name", Files({"f", "f/inside"})},
        {"a folder, then a file of that name", Files({"d/g", "d"})},
        {"a folder entry where a file is", Files({"f", "F/"})},
        {"a clash two levels down", Files({"a/b/c", "a/B/d"})},
    };
    for (const Case& c : cases) {
        const std::string bytes = BuildTestZip(c.entries);
        std::optional<ZipDirectory> directory;
        // TreeOf reports an unreadable directory by itself, so a pass here means that the tree
        // refused the names.
        EXPECT_FALSE(TreeOf(c.entries, directory, bytes).has_value()) << c.what;
    }
}

TEST(ZipTree, AcceptsFoldersMetAgainUnderTheSameSpelling) {
    struct Case {
        const char* what;
        std::vector<TestZipEntry> entries;
        size_t nodes; // root included
    };
    // Counts are of distinct nodes, not entries: "./a//b" and "a/./c/" give the root, a, b and c,
    // so 4. A folder may be named again in the same spelling, even by two entries of its own,
    // whereas a repeated file is refused.
    const Case cases[] = {
        {"a folder entry, then a file in it", Files({"a/", "a/b"}), 3},
        {"a file, then its folder's entry", Files({"a/b", "a/"}), 3},
        {"one folder entry twice", Files({"a/", "a/"}), 2},
        {"two files in one folder", Files({"a/b", "a/c"}), 4},
        {"names that differ beyond case", Files({"x", "x.txt", "X1"}), 4},
        {"\".\" and empty components", Files({"./a//b", "a/./c/"}), 4},
    };
    for (const Case& c : cases) {
        const std::string bytes = BuildTestZip(c.entries);
        std::optional<ZipDirectory> directory;
        const std::optional<ZipTree> tree = TreeOf(c.entries, directory, bytes);
        ASSERT_TRUE(tree.has_value()) << c.what;
        EXPECT_EQ(tree->NodeCount(), c.nodes) << c.what;
    }
}

TEST(ZipTree, FindsChildrenWithoutRegardToCaseAndCountsDeclaredBytes) {
    std::vector<TestZipEntry> entries = Files({"Dir/", "Dir/File.txt", "top"});
    entries[1].data = std::string(1000, 'f');
    const std::string bytes = BuildTestZip(entries);
    std::optional<ZipDirectory> directory;
    const std::optional<ZipTree> tree = TreeOf(entries, directory, bytes);
    ASSERT_TRUE(tree.has_value());
    // The lookup ignores case, but the node keeps the spelling from the archive.
    const std::optional<size_t> dir = tree->FindChild(ZipTree::kRoot, L"dIR");
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(tree->Node(*dir).name, L"Dir");
    // The node refers to its entry by index in the directory, and "Dir/" was written first.
    EXPECT_EQ(tree->Node(*dir).entry, std::optional<size_t>(0));
    const std::optional<size_t> file = tree->FindChild(*dir, L"FILE.TXT");
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(tree->Node(*file).isFolder);
    // "top" lies in the root, so a search in Dir must not find it.
    EXPECT_FALSE(tree->FindChild(*dir, L"top").has_value());
    // 1000 bytes of File.txt and 4 of top; the 4 bytes given to "Dir/" are left out.
    EXPECT_EQ(DeclaredFileBytes(*directory, *tree), 1004u); // folders count nothing
}

TEST(ZipTree, DeclaredBytesSaturate) {
    std::vector<TestZipEntry> entries = Files({"a", "b"});
    for (TestZipEntry& entry : entries) {
        // Each size alone is below the maximum, but a plain sum of the two would wrap to
        // UINT64_MAX - 3.
        entry.declaredSize = UINT64_MAX - 1;
        // Without the ZIP64 field the header would keep only the low 32 bits of the size.
        entry.zip64 = true;
    }
    const std::string bytes = BuildTestZip(entries);
    std::optional<ZipDirectory> directory;
    const std::optional<ZipTree> tree = TreeOf(entries, directory, bytes);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(DeclaredFileBytes(*directory, *tree), UINT64_MAX);
}

} // namespace
