// Copying a storage tree into folders and files, from storages that fail where the test says: a copy
// that is not whole fails. The element names that the enumerator hands out are watched through a spy
// on the COM task allocator.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include <objbase.h>

#include "fake_storage.h"
#include "file_checks.h"
#include "package/unpack.h"
#include "tests/common/folder_walk.h"
#include "tests/common/hostile_names.h"
#include "win32/work_folder.h"

namespace {

// Notes every block of task memory freed while it is registered.
class FreeSpy : public IMallocSpy {
  public:
    std::set<void*> freed;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* block) override { return block; }
    void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override {
        freed.insert(block);
        return block;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** out, BOOL) override {
        *out = block;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
    void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int allocated) override { return allocated; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

// Outlives any registration that is still pending because a block was never freed.
FreeSpy g_spy;

constexpr uint64_t kWritten = 130000000000000000ull;  // 2012
constexpr uint64_t kAccessed = 131000000000000000ull; // 2016
constexpr uint64_t kCreated = 125000000000000000ull;  // 1997

FakeElement Stamped(FakeElement element) {
    element.mtime = Ticks(kWritten);
    element.atime = Ticks(kAccessed);
    element.ctime = Ticks(kCreated);
    return element;
}

std::vector<std::wstring> Paths(const FolderTree& tree) {
    std::vector<std::wstring> paths;
    for (const auto& entry : tree) {
        paths.push_back(entry.first);
    }
    return paths;
}

class CopyStorageTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        Fresh();
    }
    void TearDown() override {
        RemoveTree(base_);
        CoUninitialize();
    }
    // A new scratch folder and log, for one more copy in the same test.
    void Fresh() {
        created_ = 0;
        if (!base_.empty()) {
            RemoveTree(base_);
        }
        base_ = MakeScratchFolder(L"copy");
        ASSERT_FALSE(base_.empty());
        folder_ = base_ + L"\\work";
        log_ = FakeLog();
    }

    // Copies root's tree into the work folder, counting what it created in created_; then every
    // object must be released and every element name freed.
    bool Copy(const FakeElement& root) {
        g_spy.freed.clear();
        EXPECT_EQ(CoRegisterMallocSpy(&g_spy), S_OK);
        IStorage* const storage = MakeFakeStorage(root, log_);
        const bool copied = CopyStorageToFolder(storage, folder_, created_);
        storage->Release();
        EXPECT_EQ(log_.liveObjects, 0);
        EXPECT_FALSE(log_.otherArguments) << "open mode other than read-direct, or a reserved argument set";
        for (void* name : log_.namesHandedOut) {
            EXPECT_TRUE(g_spy.freed.count(name)) << "an element name was not freed";
        }
        // Refused while a block allocated under the spy is still out.
        EXPECT_EQ(CoRevokeMallocSpy(), S_OK);
        return copied;
    }

    bool HasTimesOfElement(const std::wstring& name) const {
        FILETIME created, accessed, written;
        EXPECT_TRUE(ReadFileTimes(folder_ + L"\\" + name, created, accessed, written));
        return written == Ticks(kWritten) && accessed == Ticks(kAccessed);
    }

    std::wstring base_, folder_;
    FakeLog log_;
    uint64_t created_ = 0;
};

TEST_F(CopyStorageTest, CopiesEveryLevelInPiecesOfAtMost64KiB) {
    const std::string page = Pattern(65536, 1);
    const std::string big = Pattern(3 * 65536 + 5, 2);
    const FakeElement deeper = FakeStorage(L"deeper", {FakeStream(L"leaf.txt", "leaf")});
    const FakeElement sub = FakeStorage(L"sub", {deeper, FakeStorage(L"hollow", {})});
    const FakeElement root = FakeStorage(L"", {FakeStream(L"page.bin", page), FakeStream(L"big.bin", big),
                                               Stamped(FakeStream(L"empty.bin", "")), sub});
    ASSERT_TRUE(Copy(root));
    // Before the content is read, which could move the access time.
    EXPECT_TRUE(HasTimesOfElement(L"empty.bin")) << "an empty file gets its times too";

    const FolderTree expected = {
        {L"page.bin", page},    {L"big.bin", big},      {L"empty.bin", ""},
        {L"sub\\", ""},         {L"sub\\deeper\\", ""}, {L"sub\\deeper\\leaf.txt", "leaf"},
        {L"sub\\hollow\\", ""},
    };
    const FolderTree copied = ReadFolderTree(folder_);
    EXPECT_TRUE(copied == expected) << testing::PrintToString(Paths(copied));
    EXPECT_EQ(created_, copied.size() + 1) << "every entry is counted, and the work folder itself";
    // Each stream is read once more past its declared size, to see that it ends there.
    const std::map<std::wstring, std::vector<ULONG>> reads = {
        {L"page.bin", {65536, 1}},
        {L"big.bin", {65536, 65536, 65536, 5, 1}},
        {L"empty.bin", {1}},
        {L"leaf.txt", {4, 1}},
    };
    EXPECT_EQ(log_.reads, reads);
}

// While a file is written, the folders on its path are held: nobody can rename or remove them, so
// the file lands where its path says. Nothing else stays open: every file written before can be
// opened without sharing, and a folder the copy has left can be renamed. (The handle count itself is
// not there to read under Wine; the end-to-end suite unpacks 100,000 entries under a limit of 20,000
// open files.)
TEST_F(CopyStorageTest, HoldsTheFoldersOnTheCurrentPathOnly) {
    constexpr int kFolders = 20, kFiles = 10;
    const std::wstring sub = folder_ + L"\\sub", deeper = sub + L"\\deeper";
    std::vector<std::wstring> changed, stillOpen, stillHeld;
    const auto tryChanges = [&] {
        for (const std::wstring& path : {folder_, sub, deeper}) {
            if (MoveFileW(path.c_str(), (base_ + L"\\moved").c_str()) || RemoveDirectoryW(path.c_str())) {
                changed.push_back(path);
            }
        }
        std::vector<std::wstring> written = {sub + L"\\done.txt"};
        for (int folder = 0; folder < kFolders; ++folder) {
            const std::wstring inner = folder_ + L"\\d" + std::to_wstring(folder) + L"\\inner";
            for (int file = 0; file < kFiles; ++file) {
                written.push_back(inner + L"\\f" + std::to_wstring(file) + L".txt");
            }
            if (!MoveFileW(inner.c_str(), (inner + L"-moved").c_str()) ||
                !MoveFileW((inner + L"-moved").c_str(), inner.c_str())) {
                stillHeld.push_back(inner);
            }
        }
        for (const std::wstring& path : written) {
            const HANDLE alone = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
            if (alone == INVALID_HANDLE_VALUE) {
                stillOpen.push_back(path);
            } else {
                CloseHandle(alone);
            }
        }
    };
    FakeElement probe = FakeStream(L"probe.txt", "probe");
    probe.onRead = tryChanges;
    std::vector<FakeElement> wide;
    for (int folder = 0; folder < kFolders; ++folder) {
        std::vector<FakeElement> files;
        for (int file = 0; file < kFiles; ++file) {
            files.push_back(FakeStream(L"f" + std::to_wstring(file) + L".txt", "x"));
        }
        wide.push_back(
            FakeStorage(L"d" + std::to_wstring(folder), {FakeStorage(L"inner", std::move(files))}));
    }
    wide.push_back(FakeStorage(L"sub", {FakeStream(L"done.txt", "done"), FakeStorage(L"deeper", {probe})}));
    ASSERT_TRUE(Copy(FakeStorage(L"", std::move(wide))));

    EXPECT_FALSE(log_.reads[L"probe.txt"].empty()) << "the probe ran";
    EXPECT_TRUE(changed.empty()) << "changed while held: " << testing::PrintToString(changed);
    EXPECT_TRUE(stillOpen.empty()) << "written but still open: " << testing::PrintToString(stillOpen);
    EXPECT_TRUE(stillHeld.empty()) << "left but still held: " << testing::PrintToString(stillHeld);
    EXPECT_EQ(created_, 1u + kFolders * (2 + kFiles) + 4u);
    EXPECT_TRUE(MoveFileW(folder_.c_str(), (base_ + L"\\moved").c_str())) << "released at the end";
}

struct RefusedTree {
    const char* what;
    FakeElement bad;           // copied first into the work folder, or into sub\ when nested
    bool nested = false;       // placed inside a sub-storage
    bool folderExists = false; // the work folder is there before the copy
};

FakeElement Failing(FakeElement element, bool FakeElement::*flag) {
    element.*flag = true;
    return element;
}

FakeElement Sized(FakeElement element, uint64_t size) {
    element.size = size;
    return element;
}

FakeElement Typed(FakeElement element, DWORD type) {
    element.type = type;
    return element;
}

FakeElement Hostile(const std::wstring& name) {
    return FakeStream(name, "planted");
}

// Every copy that is not whole, and every name that is not one safe component (the table of hostile
// names), fails the copy at that element: nothing after it is opened and nothing is created outside the work
// folder.
TEST_F(CopyStorageTest, CopyThatIsNotWholeFails) {
    const std::vector<RefusedTree> cases = {
        {"existing work folder", FakeStream(L"a.txt", "a"), false, true},
        {"sub-storage that cannot be opened", Failing(FakeStorage(L"sub", {}), &FakeElement::openFails)},
        {"stream that cannot be opened", Failing(FakeStream(L"s.txt", "s"), &FakeElement::openFails)},
        {"failed read", Failing(FakeStream(L"s.txt", "0123"), &FakeElement::readFails)},
        {"failed enumeration", Failing(FakeStream(L"s.txt", "s"), &FakeElement::enumerationFails)},
        {"stream shorter than declared", Sized(FakeStream(L"s.txt", Pattern(70000, 3)), 200000)},
        {"stream longer than declared", Sized(FakeStream(L"s.txt", "0123456789"), 4)},
        {"element neither file nor folder", Typed(FakeStream(L"s", "s"), STGTY_LOCKBYTES)},
        {"files differing in case",
         FakeStorage(L"pair", {FakeStream(L"Read.txt", "1"), FakeStream(L"READ.TXT", "2")})},
        {"folder and file differing in case",
         FakeStorage(L"pair", {FakeStorage(L"Dup", {}), FakeStream(L"dUP", "2")})},
        {"hostile name deeper down", Hostile(L"..\\..\\up.txt"), true},
    };
    std::vector<RefusedTree> all = cases;
    for (const HostileName& row : HostileNames()) {
        const std::optional<std::wstring> name = row.Wide();
        // Over-long names are safe but refused by the file system: that fails the copy too.
        if (name && (!row.nameSafe || !row.unpacks)) {
            all.push_back({"hostile name", Hostile(*name)});
            all.push_back({"hostile folder name", FakeStorage(*name, {Hostile(L"in.txt")})});
        }
    }
    for (const RefusedTree& refused : all) {
        SCOPED_TRACE(testing::Message() << refused.what << " " << testing::PrintToString(refused.bad.name));
        Fresh();
        if (refused.folderExists) {
            ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        }
        const FakeElement after = FakeStream(L"after.txt", "after");
        const FakeElement root = refused.nested
                                     ? FakeStorage(L"", {FakeStorage(L"sub", {refused.bad, after}), after})
                                     : FakeStorage(L"", {refused.bad, after});
        EXPECT_FALSE(Copy(root));
        EXPECT_EQ(std::count(log_.opened.begin(), log_.opened.end(), L"after.txt"), 0) << "copied on after";
        std::vector<std::wstring> outside;
        WalkFolder(base_, [&](const std::wstring& relative, const WIN32_FIND_DATAW&) {
            if (relative != L"work" && relative.rfind(L"work\\", 0) != 0) {
                outside.push_back(relative);
            }
        });
        EXPECT_TRUE(outside.empty()) << testing::PrintToString(outside);
        if (refused.folderExists) {
            EXPECT_TRUE(ReadFolderTree(folder_).empty()) << "nothing copied into a folder that was there";
        }
    }
}

// What the name rule keeps and the file system takes lands under exactly its own name, as a file and
// as a folder.
TEST_F(CopyStorageTest, SafeNamesOfTheTableAreCopiedAsTheyAre) {
    size_t copied = 0;
    for (const HostileName& row : HostileNames()) {
        if (!row.nameSafe || !row.unpacks) {
            continue;
        }
        SCOPED_TRACE(row.Where());
        const std::wstring name = row.Wide().value();
        Fresh();
        ASSERT_TRUE(Copy(FakeStorage(L"", {FakeStream(name, "kept")})));
        EXPECT_TRUE(ReadFolderTree(folder_) == (FolderTree{{name, "kept"}}))
            << testing::PrintToString(Paths(ReadFolderTree(folder_)));
        Fresh();
        ASSERT_TRUE(Copy(FakeStorage(L"", {FakeStorage(name, {FakeStream(L"in.txt", "in")})})));
        EXPECT_TRUE(ReadFolderTree(folder_) == (FolderTree{{name + L"\\", ""}, {name + L"\\in.txt", "in"}}))
            << testing::PrintToString(Paths(ReadFolderTree(folder_)));
        ++copied;
    }
    EXPECT_GT(copied, 10u);
}

} // namespace
