#include <gtest/gtest.h>

#include "package/zip/zip_refusal_text.h"
#include "package/zip/zip_storage.h"
#include "tests/common/hostile_names.h"
#include "tests/package/zip/zip_test_support.h"
#include "tests/package/zip/zip_writer.h"

namespace {

using Elements = std::vector<std::pair<std::wstring, DWORD>>;

// One byte of content is enough where a test is about names. Folder entries can go through here
// too, when the name ends in a slash.
TestZipEntry File(const std::string& name, const std::string& data = "x") {
    return TestZipEntry{name, data};
}

TEST(ZipStorage, PresentsFoldersAndFilesInArchiveOrder) {
    TempFolder temp;
    ComRef<IStorage> root;
    // The folder b is named only through its files, a has an entry of its own before its file, and
    // d has an entry but no content. The path b/deep/er/f implies two further folders at once.
    ASSERT_EQ(OpenBytes(temp,
                        BuildTestZip({File("b/x"), File("a/"), File("b/y"), File("c.txt"), File("a/z"),
                                      File("b/deep/er/f"), File("d/")}),
                        root.Put()),
              S_OK);
    // An element takes its place from the first entry that mentions it: b comes first because of
    // b/x, and the later b/y does not move it.
    EXPECT_EQ(
        ListElements(root.Get()),
        (Elements{
            {L"b", STGTY_STORAGE}, {L"a", STGTY_STORAGE}, {L"c.txt", STGTY_STREAM}, {L"d", STGTY_STORAGE}}));
    ComRef<IStorage> b;
    ASSERT_EQ(root->OpenStorage(L"b", nullptr, STGM_READ, nullptr, 0, b.Put()), S_OK);
    // Only direct children are listed, so er and f do not show up at this level.
    EXPECT_EQ(ListElements(b.Get()),
              (Elements{{L"x", STGTY_STREAM}, {L"y", STGTY_STREAM}, {L"deep", STGTY_STORAGE}}));

    const std::wstring out = temp.Join(L"out");
    CopyToFolder(root.Get(), out);
    // Folders have no content value, which tells an empty folder such as d from an empty file.
    const FileTree expected = {{L"a", std::nullopt},
                               {L"a\\z", "x"},
                               {L"b", std::nullopt},
                               {L"b\\x", "x"},
                               {L"b\\y", "x"},
                               {L"b\\deep", std::nullopt},
                               {L"b\\deep\\er", std::nullopt},
                               {L"b\\deep\\er\\f", "x"},
                               {L"c.txt", "x"},
                               {L"d", std::nullopt}};
    EXPECT_EQ(ReadFolderTree(out), expected);
}

TEST(ZipStorage, EmptyArchiveIsAnEmptyRoot) {
    TempFolder temp;
    ComRef<IStorage> root;
    // An archive without entries is valid and must not be mistaken for a damaged one.
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({}), root.Put()), S_OK);
    EXPECT_TRUE(ListElements(root.Get()).empty());
    STATSTG stat{};
    ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_STREQ(stat.pwcsName, L"test.zip");
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STORAGE));
    // With STATFLAG_DEFAULT the name is allocated for the caller, who has to free it.
    CoTaskMemFree(stat.pwcsName);
}

// Opens the element at path (parts joined with '\\') below storage: a folder as a storage, a file as a
// stream.
HRESULT OpenElement(IStorage* storage, const std::wstring& path, bool folder) {
    // Without a separator the position is npos, and substr then takes the whole path as the name.
    const size_t end = path.find(L'\\');
    const std::wstring name = path.substr(0, end);
    ComRef<IStorage> inner;
    // The last part of a file path is opened as a stream. The stream is released on return, since
    // callers need only the result code.
    if (end == std::wstring::npos && !folder) {
        ComRef<IStream> stream;
        return storage->OpenStream(name.c_str(), nullptr, STGM_READ, 0, stream.Put());
    }
    const HRESULT opened = storage->OpenStorage(name.c_str(), nullptr, STGM_READ, nullptr, 0, inner.Put());
    // A failure at any level ends the walk with that level's code; so does reaching the last part
    // of a folder path.
    if (FAILED(opened) || end == std::wstring::npos) {
        return opened;
    }
    // Each step removes one part: for a\b\c the storages a and b are opened in turn, then c as a
    // stream.
    return OpenElement(inner.Get(), path.substr(end + 1), folder);
}

// Nothing is left out quietly: a name the storage could not present refuses the whole archive, so the
// unpacking fails rather than starting the program from a partial tree. Every row of the table of
// hostile names, first in its archive and flagged UTF-8: refused, or presented where the rule puts it.
TEST(ZipStorage, HostileNamesRefuseTheWholeArchive) {
    for (const HostileName& row : HostileNames()) {
        SCOPED_TRACE(row.Where());
        // A trailing separator of either kind marks a folder entry, which gets no data and is
        // later opened as a storage.
        const bool folder = !row.text.empty() && (row.text.back() == '/' || row.text.back() == '\\');
        TestZipEntry entry = File(row.text, folder ? "" : "evil");
        // Bit 11 declares the name to be UTF-8. Without it the bytes would be decoded in the OEM
        // code page and the row would test another name.
        entry.flags = 1u << 11;
        TempFolder temp;
        ComRef<IStorage> root;
        // The harmless second entry shows that one bad name refuses its neighbours as well.
        const HRESULT opened = OpenBytes(temp, BuildTestZip({entry, File("good.txt")}), root.Put());
        if (row.path == HostilePath::kRefused) {
            EXPECT_EQ(opened, STG_E_DOCFILECORRUPT);
            EXPECT_FALSE(root);
            continue;
        }
        ASSERT_EQ(opened, S_OK);
        // The lookup uses the normalized spelling, because an accepted name may be stored
        // differently from how the archive wrote it.
        EXPECT_EQ(OpenElement(root.Get(), Utf8ToWide(row.normalized).value(), folder), S_OK);
    }
}

// Two entries that would meet at one place on disk refuse the archive, with the file system's own case
// folding (beyond ASCII too); a folder met again under its exact spelling is one folder.
TEST(ZipStorage, NamesThatMeetOnDiskRefuseTheArchive) {
    // The literal is split because b and e are hexadecimal digits and would otherwise be read as
    // part of the escape.
    TestZipEntry upperUmlaut = File("\xC3\x9C"
                                    "ber"); // U+00DC
    upperUmlaut.flags = 1u << 11;
    TestZipEntry lowerUmlaut = File("\xC3\xBC"
                                    "ber"); // U+00FC
    lowerUmlaut.flags = 1u << 11;
    struct Case {
        const char* what;
        std::vector<TestZipEntry> entries;
    };
    // The cases cover file against file, file against folder in both orders, and folder against
    // folder. Content plays no part: a repeated name is refused rather than the first or last
    // entry winning.
    const Case cases[] = {
        {"one file twice", {File("f", "first"), File("f", "second")}},
        {"files differing in ASCII case", {File("f"), File("F")}},
        {"files differing in the case of a non-ASCII letter", {lowerUmlaut, upperUmlaut}},
        {"a file where a folder is", {File("d/g"), File("D", "file over folder")}},
        {"a folder where a file is", {File("f"), File("f/inside")}},
        {"one folder spelled two ways", {File("d/g"), File("D/h")}},
    };
    for (const Case& c : cases) {
        // A new folder and root for each case keep one result from showing up in the next.
        TempFolder temp;
        ComRef<IStorage> root;
        EXPECT_EQ(OpenBytes(temp, BuildTestZip(c.entries), root.Put()), STG_E_DOCFILECORRUPT) << c.what;
        EXPECT_FALSE(root) << c.what;
    }

    TempFolder temp;
    ComRef<IStorage> root;
    // The same folder is reached in three ways: implied by d/g, named by its own entry, and
    // written with a leading dot part. All three must give one d holding both files.
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({File("f", "first"), File("d/g"), File("d/", ""), File("./d/h")}),
                        root.Put()),
              S_OK);
    EXPECT_EQ(ListElements(root.Get()), (Elements{{L"f", STGTY_STREAM}, {L"d", STGTY_STORAGE}}));
    ComRef<IStream> f;
    ASSERT_EQ(root->OpenStream(L"F", nullptr, STGM_READ, 0, f.Put()),
              S_OK); // lookups ignore case, as Windows does
    std::string content;
    ASSERT_EQ(ReadWholeStream(f.Get(), content), S_OK);
    EXPECT_EQ(content, "first");
    ComRef<IStorage> d;
    ASSERT_EQ(root->OpenStorage(L"D", nullptr, STGM_READ, nullptr, 0, d.Put()), S_OK);
    EXPECT_EQ(ListElements(d.Get()), (Elements{{L"g", STGTY_STREAM}, {L"h", STGTY_STREAM}}));
}

TEST(ZipStorage, DecodesUtf8AndOemNames) {
    // The byte 0x81 stands for the same letter in both of these code pages; under another one the
    // expected name would be wrong.
    if (GetOEMCP() != 437 && GetOEMCP() != 850) {
        GTEST_SKIP() << "OEM code page " << GetOEMCP();
    }
    // Only the first entry carries the UTF-8 flag, so both decodings are needed within one
    // archive.
    TestZipEntry utf8 = File("\xC3\xBC"
                             "ber/\xE2\x82\xAC.txt");
    utf8.flags = 1u << 11;
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({utf8, File("gr\x81n.txt")}), root.Put()), S_OK);
    EXPECT_EQ(ListElements(root.Get()),
              (Elements{{L"\u00fcber", STGTY_STORAGE}, {L"gr\u00fcn.txt", STGTY_STREAM}}));
    const std::wstring out = temp.Join(L"out");
    CopyToFolder(root.Get(), out);
    EXPECT_EQ(
        ReadFolderTree(out),
        (FileTree{{L"\u00fcber", std::nullopt}, {L"\u00fcber\\\u20ac.txt", "x"}, {L"gr\u00fcn.txt", "x"}}));
}

TEST(ZipStorage, OpenRefusesUnknownNamesWrongTypesAndWriteModes) {
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({File("dir/file"), File("top")}), root.Put()), S_OK);
    ComRef<IStream> stream;
    ComRef<IStorage> storage;
    EXPECT_EQ(root->OpenStream(L"missing", nullptr, STGM_READ, 0, stream.Put()), STG_E_FILENOTFOUND);
    // An element of the wrong kind is reported as not found, the same as a missing one.
    EXPECT_EQ(root->OpenStream(L"dir", nullptr, STGM_READ, 0, stream.Put()), STG_E_FILENOTFOUND);
    // An element name is a single part, so a path is not followed down into folders.
    EXPECT_EQ(root->OpenStream(L"dir/file", nullptr, STGM_READ, 0, stream.Put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(L"missing", nullptr, STGM_READ, nullptr, 0, storage.Put()),
              STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(L"top", nullptr, STGM_READ, nullptr, 0, storage.Put()), STG_E_FILENOTFOUND);
    EXPECT_FALSE(stream);
    EXPECT_FALSE(storage);
    // The mode is checked before anything is handed out: existing elements are refused too when
    // write access or creation is asked for.
    for (const DWORD mode : {DWORD{STGM_WRITE}, DWORD{STGM_READWRITE}, DWORD{STGM_CREATE},
                             DWORD{STGM_READWRITE | STGM_SHARE_EXCLUSIVE}}) {
        EXPECT_EQ(root->OpenStream(L"top", nullptr, mode, 0, stream.Put()), STG_E_ACCESSDENIED) << mode;
        EXPECT_EQ(root->OpenStorage(L"dir", nullptr, mode, nullptr, 0, storage.Put()), STG_E_ACCESSDENIED)
            << mode;
    }
    // Sharing flags alone do not count as a wish to write, so an exclusive read is accepted.
    EXPECT_EQ(root->OpenStream(L"top", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), S_OK);
    EXPECT_EQ(root->CreateStream(L"new", STGM_CREATE | STGM_WRITE, 0, 0, stream.Put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement(L"top"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->RenameElement(L"top", L"other"), STG_E_ACCESSDENIED);
    ComRef<IStream> opened;
    ASSERT_EQ(root->OpenStream(L"top", nullptr, STGM_READ, 0, opened.Put()), S_OK);
    // Starting at 1 makes the zero below proof that the refused write set the count.
    ULONG written = 1;
    EXPECT_EQ(opened->Write("y", 1, &written), STG_E_ACCESSDENIED);
    EXPECT_EQ(written, 0u);
}

TEST(ZipStorage, ObjectsAnswerForTheirInterfacesAndOutliveTheRoot) {
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({File("dir/file", "payload")}), root.Put()), S_OK);
    ComRef<IStorage> dir;
    ASSERT_EQ(root->OpenStorage(L"dir", nullptr, STGM_READ, nullptr, 0, dir.Put()), S_OK);
    ComRef<IEnumSTATSTG> elements;
    ASSERT_EQ(dir->EnumElements(0, nullptr, 0, elements.Put()), S_OK);
    ComRef<IStream> stream;
    ASSERT_EQ(dir->OpenStream(L"file", nullptr, STGM_READ, 0, stream.Put()), S_OK);
    // From here on only the stream and the enumerator are held, and both must keep working without
    // the storages they came from.
    root.Reset();
    dir.Reset();

    ComRef<IUnknown> unknown;
    ComRef<ISequentialStream> sequential;
    ComRef<IStorage> wrong;
    EXPECT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Put())), S_OK);
    EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(sequential.Put())),
              S_OK);
    EXPECT_EQ(stream->QueryInterface(IID_IStorage, reinterpret_cast<void**>(wrong.Put())), E_NOINTERFACE);
    EXPECT_FALSE(wrong);
    // The object must now live on through its other interfaces alone, which shows that they share
    // one reference count.
    stream.Reset();
    char buffer[16];
    ULONG read = 0;
    // The buffer has room for 16 bytes and the file has 7, so the read is short and returns
    // S_FALSE, which is still a success code.
    EXPECT_EQ(sequential->Read(buffer, sizeof buffer, &read), S_FALSE);
    EXPECT_EQ(std::string(buffer, read), "payload");

    STATSTG stats[3] = {};
    ULONG fetched = 0;
    // Asking for three of one element returns S_FALSE with a count of 1; the entry delivered is
    // valid and its name must be freed.
    EXPECT_EQ(elements->Next(3, stats, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_STREQ(stats[0].pwcsName, L"file");
    EXPECT_EQ(stats[0].cbSize.QuadPart, 7u);
    CoTaskMemFree(stats[0].pwcsName);
    EXPECT_EQ(elements->Next(1, stats, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    ComRef<IEnumSTATSTG> clone;
    // The enumerator stands at its end after the calls above. It is reset before cloning because a
    // clone starts from the position of its source.
    ASSERT_EQ(elements->Reset(), S_OK);
    ASSERT_EQ(elements->Clone(clone.Put()), S_OK);
    // COM allows the count to be null when exactly one element is requested.
    EXPECT_EQ(clone->Next(1, stats, nullptr), S_OK);
    CoTaskMemFree(stats[0].pwcsName);
}

} // namespace

namespace {

// Over a handle the caller holds (with writers and deleters shut out): the storage reads through its
// own duplicate, so it outlives the caller's handle, and reports what a full copy will write.
TEST(ZipStorage, OpensOverAHandleAndReportsTheDeclaredBytes) {
    TempFolder temp;
    const std::wstring path = temp.Join(L"held.zip");
    WriteBytes(path, BuildTestZip({File("d/", ""), File("d/a", std::string(1000, 'a')), File("b", "bbb")}));
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ComRef<IStorage> root;
    uint64_t declared = 0;
    const HRESULT opened = OpenZipFileStorage(file, L"held.zip", root.Put(), &declared);
    CloseHandle(file);
    ASSERT_EQ(opened, S_OK);
    EXPECT_EQ(declared, 1003u);
    const std::wstring out = temp.Join(L"out");
    CopyToFolder(root.Get(), out);
    EXPECT_EQ(ReadFolderTree(out),
              (FileTree{{L"d", std::nullopt}, {L"d\\a", std::string(1000, 'a')}, {L"b", "bbb"}}));

    WriteBytes(temp.Join(L"clash.zip"), BuildTestZip({File("x"), File("X")}));
    file = CreateFileW(temp.Join(L"clash.zip").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    declared = 7;
    std::string refusal;
    EXPECT_EQ(OpenZipFileStorage(file, L"clash.zip", root.Put(), &declared, &refusal), STG_E_DOCFILECORRUPT);
    CloseHandle(file);
    EXPECT_FALSE(root);
    EXPECT_EQ(declared, 0u);
    EXPECT_EQ(refusal, kZipTreeRefusalText);
}

} // namespace
