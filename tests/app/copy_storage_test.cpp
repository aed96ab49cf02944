// Copying a storage tree into folders and files, from storages that fail where the test says. The
// element names that the enumerator hands out are watched through a spy on the COM task allocator.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>

#include "app/work_folder.h"
#include "fake_storage.h"
#include "file_checks.h"
#include "package/unpack.h"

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
        base_ = MakeScratchFolder(L"copy");
        ASSERT_FALSE(base_.empty());
        folder_ = base_ + L"\\work";
        g_spy.freed.clear();
        ASSERT_EQ(CoRegisterMallocSpy(&g_spy), S_OK);
    }
    void TearDown() override {
        RemoveTree(base_);
        CoUninitialize();
    }

    // Copies root's tree into the work folder; then every object must be released and every
    // element name freed.
    void Copy(const FakeElement& root) {
        IStorage* const storage = MakeFakeStorage(root, log_);
        CopyStorageToFolder(storage, folder_);
        storage->Release();
        EXPECT_EQ(log_.liveObjects, 0);
        EXPECT_FALSE(log_.otherArguments) << "open mode other than read-direct, or a reserved argument set";
        for (void* name : log_.namesHandedOut) {
            EXPECT_TRUE(g_spy.freed.count(name)) << "an element name was not freed";
        }
        // Refused while a block allocated under the spy is still out.
        EXPECT_EQ(CoRevokeMallocSpy(), S_OK);
    }

    bool HasTimesOfElement(const std::wstring& name) const {
        FILETIME created, accessed, written;
        EXPECT_TRUE(ReadFileTimes(folder_ + L"\\" + name, created, accessed, written));
        return written == Ticks(kWritten) && accessed == Ticks(kAccessed);
    }

    std::wstring base_, folder_;
    FakeLog log_;
};

TEST_F(CopyStorageTest, CopiesEveryLevelInPiecesOfAtMost64KiB) {
    const std::string page = Pattern(65536, 1);
    const std::string big = Pattern(3 * 65536 + 5, 2);
    const FakeElement deeper = FakeStorage(L"deeper", {FakeStream(L"leaf.txt", "leaf")});
    const FakeElement sub = FakeStorage(L"sub", {deeper, FakeStorage(L"hollow", {})});
    const FakeElement root = FakeStorage(L"", {FakeStream(L"page.bin", page), FakeStream(L"big.bin", big),
                                               Stamped(FakeStream(L"empty.bin", "")), sub});
    Copy(root);
    // Before the content is read, which could move the access time.
    EXPECT_TRUE(HasTimesOfElement(L"empty.bin")) << "an empty file gets its times too";

    const FolderTree expected = {
        {L"page.bin", page},    {L"big.bin", big},      {L"empty.bin", ""},
        {L"sub\\", ""},         {L"sub\\deeper\\", ""}, {L"sub\\deeper\\leaf.txt", "leaf"},
        {L"sub\\hollow\\", ""},
    };
    const FolderTree copied = ReadFolderTree(folder_);
    EXPECT_TRUE(copied == expected) << testing::PrintToString(Paths(copied));
    const std::map<std::wstring, std::vector<ULONG>> reads = {
        {L"page.bin", {65536}},
        {L"big.bin", {65536, 65536, 65536, 5}},
        {L"leaf.txt", {4}},
    };
    EXPECT_EQ(log_.reads, reads);
}

TEST_F(CopyStorageTest, FailuresStopOnlyWhatTheyMust) {
    FakeElement broken = FakeStorage(L"broken", {FakeStream(L"hidden.txt", "h")});
    broken.openFails = true;
    FakeElement noOpen = FakeStream(L"noopen.txt", "n");
    noOpen.openFails = true;
    FakeElement cut = Stamped(FakeStream(L"cut.bin", Pattern(70000, 3)));
    cut.size = 200000;
    FakeElement unreadable = Stamped(FakeStream(L"bad.bin", "0123456789"));
    unreadable.readFails = true;
    FakeElement lockBytes = FakeStream(L"other", "o");
    lockBytes.type = STGTY_LOCKBYTES;
    FakeElement stop = FakeStream(L"stop", "s");
    stop.enumerationFails = true;
    const FakeElement outer =
        FakeStorage(L"outer", {FakeStream(L"x.txt", "x"), broken, FakeStream(L"y.txt", "y")});
    const FakeElement root = FakeStorage(L"", {outer, Stamped(FakeStream(L"later.txt", "later")), noOpen, cut,
                                               unreadable, lockBytes, FakeStream(L"last.txt", "last"), stop,
                                               FakeStream(L"never.txt", "never")});
    Copy(root);
    // Before the content is read, which could move the access time.
    EXPECT_TRUE(HasTimesOfElement(L"later.txt"));
    EXPECT_FALSE(HasTimesOfElement(L"cut.bin")) << "times are set only when every byte was copied";
    EXPECT_FALSE(HasTimesOfElement(L"bad.bin")) << "times are set only when every byte was copied";

    // A sub-storage that cannot be opened ends its parent's level only; a stream that cannot be
    // opened is skipped; a failed enumeration ends the level; a short or failed read leaves the
    // file with the whole pieces written before it.
    const FolderTree expected = {
        {L"outer\\", ""},        {L"outer\\x.txt", "x"},
        {L"later.txt", "later"}, {L"cut.bin", Pattern(70000, 3).substr(0, 65536)},
        {L"bad.bin", ""},        {L"last.txt", "last"},
    };
    const FolderTree copied = ReadFolderTree(folder_);
    EXPECT_TRUE(copied == expected) << testing::PrintToString(Paths(copied));
    const std::vector<std::wstring> opened = {L"outer",      L"x.txt",   L"broken",  L"later.txt",
                                              L"noopen.txt", L"cut.bin", L"bad.bin", L"last.txt"};
    EXPECT_EQ(log_.opened, opened);
    EXPECT_EQ(log_.reads[L"cut.bin"], (std::vector<ULONG>{65536, 65536}));
    EXPECT_EQ(log_.reads[L"bad.bin"], (std::vector<ULONG>{10}));
}

} // namespace
