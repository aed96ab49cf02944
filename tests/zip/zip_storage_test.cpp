/*
 * Builds small ZIP archives in memory, opens them as COM storages and checks what IStorage,
 * IStream and IEnumSTATSTG present. Expected element lists are compared in order, and several
 * tests also copy the storage to a folder and compare what lands on disk. The temporary folder is
 * declared ahead of the COM references in each test, so it is destroyed after they are released.
 * Names returned in a STATSTG belong to the caller and are freed with CoTaskMemFree.
 */
#include <gtest/gtest.h>

#include "package/zip/zip_storage.h"
#include "tests/zip/zip_test_support.h"
#include "tests/zip/zip_writer.h"

namespace {

using Elements = std::vector<std::pair<std::wstring, DWORD>>;

// The one-byte default serves tests that look only at names; it is the "x" found in the expected
// folder trees.
TestZipEntry File(const std::string& name, const std::string& data = "x") { return TestZipEntry{name, data}; }

TEST(ZipStorage, PresentsFoldersAndFilesInArchiveOrder) {
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp,
                        BuildTestZip({File("b/x"), File("a/"), File("b/y"), File("c.txt"), File("a/z"),
                                      File("b/deep/er/f"), File("d/")}),
                        root.Put()),
              S_OK);
    // A folder takes its place from the first entry that mentions it. b leads because of b/x,
    // although no entry of its own declares it, and the later a/z adds nothing at this level.
    EXPECT_EQ(ListElements(root.Get()), (Elements{{L"b", STGTY_STORAGE},
                                                  {L"a", STGTY_STORAGE},
                                                  {L"c.txt", STGTY_STREAM},
                                                  {L"d", STGTY_STORAGE}}));
    ComRef<IStorage> b;
    ASSERT_EQ(root->OpenStorage(L"b", nullptr, STGM_READ, nullptr, 0, b.Put()), S_OK);
    // deep comes from the path b/deep/er/f alone, so it follows x and y, whose entries are
    // earlier.
    EXPECT_EQ(ListElements(b.Get()), (Elements{{L"x", STGTY_STREAM}, {L"y", STGTY_STREAM}, {L"deep", STGTY_STORAGE}}));

    const std::wstring out = temp.Join(L"out");
    CopyStorageToFolder(root.Get(), out);
    // A missing value stands for a folder, a string for a file's content. The empty folder d has
    // to reach the disk too.
    const FileTree expected = {{L"a", std::nullopt},       {L"a\\z", "x"},           {L"b", std::nullopt},
                               {L"b\\x", "x"},             {L"b\\y", "x"},           {L"b\\deep", std::nullopt},
                               {L"b\\deep\\er", std::nullopt}, {L"b\\deep\\er\\f", "x"}, {L"c.txt", "x"},
                               {L"d", std::nullopt}};
    EXPECT_EQ(ReadFolderTree(out), expected);
}

TEST(ZipStorage, EmptyArchiveIsAnEmptyRoot) {
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({}), root.Put()), S_OK);
    EXPECT_TRUE(ListElements(root.Get()).empty());
    STATSTG stat{};
    ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    // The root has no name inside the archive, so it reports the file name of the archive.
    EXPECT_STREQ(stat.pwcsName, L"test.zip");
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STORAGE));
    CoTaskMemFree(stat.pwcsName);
}

TEST(ZipStorage, SkipsHostileNamesAndKeepsTheRest) {
    // Each name gets an archive of its own, so one that slips through is reported by name and
    // cannot hide behind another. Some have harmless leading parts: a/nul/b and a/../../x must be
    // dropped whole, without leaving a folder a behind.
    const std::string hostile[] = {"../x",  "a/../../x", "/abs", "\\abs", "C:x", "C:\\x", "CON",
                                   "aux.txt", "a/nul/b", "a<b", "a:b", "trailing.", "ctl\x07name", "ctl/\x1b"};
    for (const std::string& name : hostile) {
        TempFolder temp;
        ComRef<IStorage> root;
        ASSERT_EQ(OpenBytes(temp, BuildTestZip({File(name, "evil"), File("good.txt")}), root.Put()), S_OK);
        EXPECT_EQ(ListElements(root.Get()), (Elements{{L"good.txt", STGTY_STREAM}})) << name;
        const std::wstring out = temp.Join(L"out");
        CopyStorageToFolder(root.Get(), out);
        // The whole temporary folder is counted, not only out. A ../x that escaped from out would
        // land beside it and make a fourth entry.
        EXPECT_EQ(ReadFolderTree(temp.Path()).size(), 3u) << name;  // test.zip, out, out\good.txt
    }
}

// In archive order: f is taken as a file, so F is a duplicate and f/inside has no folder to go in.
// d/g makes d a folder, so the file D is dropped and d/ changes nothing. ./d/h loses its leading
// dot and joins g in d.
TEST(ZipStorage, NamesAreUniquePerFolderFirstEntryWins) {
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp,
                        BuildTestZip({File("f", "first"), File("F", "second"), File("f/inside"), File("d/g"),
                                      File("D", "file over folder"), File("d/", ""), File("./d/h")}),
                        root.Put()),
              S_OK);
    EXPECT_EQ(ListElements(root.Get()), (Elements{{L"f", STGTY_STREAM}, {L"d", STGTY_STORAGE}}));
    ComRef<IStream> f;
    ASSERT_EQ(root->OpenStream(L"F", nullptr, STGM_READ, 0, f.Put()), S_OK);  // lookups ignore case, as Windows does
    std::string content;
    ASSERT_EQ(ReadWholeStream(f.Get(), content), S_OK);
    EXPECT_EQ(content, "first");
    ComRef<IStorage> d;
    ASSERT_EQ(root->OpenStorage(L"d", nullptr, STGM_READ, nullptr, 0, d.Put()), S_OK);
    EXPECT_EQ(ListElements(d.Get()), (Elements{{L"g", STGTY_STREAM}, {L"h", STGTY_STREAM}}));
}

TEST(ZipStorage, DecodesUtf8AndOemNames) {
    // The expected name below depends on byte 0x81 being ü, which holds in both of these code
    // pages but not in others.
    if (GetOEMCP() != 437 && GetOEMCP() != 850) {
        GTEST_SKIP() << "OEM code page " << GetOEMCP();
    }
    // The literal is split after \xBC because b and e are hex digits too, and the escape would
    // otherwise swallow them.
    TestZipEntry utf8 = File("\xC3\xBC" "ber/\xE2\x82\xAC.txt");
    // Bit 11 of the flags marks the name as UTF-8. The second entry leaves it unset, so its name
    // is read in the OEM code page.
    utf8.flags = 1u << 11;
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({utf8, File("gr\x81n.txt")}), root.Put()), S_OK);
    EXPECT_EQ(ListElements(root.Get()), (Elements{{L"\u00fcber", STGTY_STORAGE}, {L"gr\u00fcn.txt", STGTY_STREAM}}));
    const std::wstring out = temp.Join(L"out");
    CopyStorageToFolder(root.Get(), out);
    EXPECT_EQ(ReadFolderTree(out),
              (FileTree{{L"\u00fcber", std::nullopt}, {L"\u00fcber\\\u20ac.txt", "x"}, {L"gr\u00fcn.txt", "x"}}));
}

TEST(ZipStorage, OpenRefusesUnknownNamesWrongTypesAndWriteModes) {
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({File("dir/file"), File("top")}), root.Put()), S_OK);
    ComRef<IStream> stream;
    ComRef<IStorage> storage;
    EXPECT_EQ(root->OpenStream(L"missing", nullptr, STGM_READ, 0, stream.Put()), STG_E_FILENOTFOUND);
    // An element of the wrong type gives the same error as a missing one, in both directions.
    EXPECT_EQ(root->OpenStream(L"dir", nullptr, STGM_READ, 0, stream.Put()), STG_E_FILENOTFOUND);
    // Only direct children are looked up: a path is not walked, even though the archive holds an
    // entry of exactly that name.
    EXPECT_EQ(root->OpenStream(L"dir/file", nullptr, STGM_READ, 0, stream.Put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(L"missing", nullptr, STGM_READ, nullptr, 0, storage.Put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(L"top", nullptr, STGM_READ, nullptr, 0, storage.Put()), STG_E_FILENOTFOUND);
    EXPECT_FALSE(stream);
    EXPECT_FALSE(storage);
    // STGM_READ is zero, so STGM_CREATE alone still asks for read access; it is refused for the
    // creation flag. Sharing flags do not matter by themselves, as the exclusive read below
    // succeeds.
    for (const DWORD mode : {DWORD{STGM_WRITE}, DWORD{STGM_READWRITE}, DWORD{STGM_CREATE},
                             DWORD{STGM_READWRITE | STGM_SHARE_EXCLUSIVE}}) {
        EXPECT_EQ(root->OpenStream(L"top", nullptr, mode, 0, stream.Put()), STG_E_ACCESSDENIED) << mode;
        EXPECT_EQ(root->OpenStorage(L"dir", nullptr, mode, nullptr, 0, storage.Put()), STG_E_ACCESSDENIED) << mode;
    }
    EXPECT_EQ(root->OpenStream(L"top", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), S_OK);
    EXPECT_EQ(root->CreateStream(L"new", STGM_CREATE | STGM_WRITE, 0, 0, stream.Put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement(L"top"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->RenameElement(L"top", L"other"), STG_E_ACCESSDENIED);
    ComRef<IStream> opened;
    ASSERT_EQ(root->OpenStream(L"top", nullptr, STGM_READ, 0, opened.Put()), S_OK);
    // Starts at 1 so that the zero checked afterwards proves that the refused Write stored a
    // count.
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
    // The enumerator and the stream were obtained through these two storages, and must go on
    // working once both references are gone.
    root.Reset();
    dir.Reset();

    ComRef<IUnknown> unknown;
    ComRef<ISequentialStream> sequential;
    ComRef<IStorage> wrong;
    EXPECT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Put())), S_OK);
    EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(sequential.Put())), S_OK);
    EXPECT_EQ(stream->QueryInterface(IID_IStorage, reinterpret_cast<void**>(wrong.Put())), E_NOINTERFACE);
    EXPECT_FALSE(wrong);
    // The object now lives on through the references from QueryInterface, and the read goes
    // through one of those.
    stream.Reset();
    char buffer[16];
    ULONG read = 0;
    // Asking for 16 bytes where 7 remain delivers the 7 and reports S_FALSE, the sign of a short
    // read rather than an error.
    EXPECT_EQ(sequential->Read(buffer, sizeof buffer, &read), S_FALSE);
    EXPECT_EQ(std::string(buffer, read), "payload");

    STATSTG stats[3] = {};
    ULONG fetched = 0;
    // Three are asked for and one exists, so the result is S_FALSE with a count of 1. The next
    // call, already at the end, gives S_FALSE with 0.
    EXPECT_EQ(elements->Next(3, stats, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_STREQ(stats[0].pwcsName, L"file");
    EXPECT_EQ(stats[0].cbSize.QuadPart, 7u);
    CoTaskMemFree(stats[0].pwcsName);
    EXPECT_EQ(elements->Next(1, stats, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    ComRef<IEnumSTATSTG> clone;
    // A clone starts at the position of its source. Without the reset it would start at the end
    // and the Next below would find nothing.
    ASSERT_EQ(elements->Reset(), S_OK);
    ASSERT_EQ(elements->Clone(clone.Put()), S_OK);
    // The count pointer may be null only when a single element is requested.
    EXPECT_EQ(clone->Next(1, stats, nullptr), S_OK);
    CoTaskMemFree(stats[0].pwcsName);
}

}  // namespace
