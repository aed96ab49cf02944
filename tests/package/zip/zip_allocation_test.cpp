// The storage's heap use, through the test executable's own operator new: allocation failures at every
// allocation made while an archive is opened, walked and read (each must come back as E_OUTOFMEMORY from
// the COM method or OpenZipFileStorage that made it, never as an exception), and the memory an open
// archive holds at the reader's limits.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "package/zip/zip_storage.h"
#include "tests/package/zip/limit_archives.h"
#include "tests/package/zip/zip_test_support.h"
#include "tests/package/zip/zip_writer.h"

namespace {

// Allocations left before the failing one; negative: no failure. One thread runs the walk.
long long g_allocationsLeft = -1;
// Bytes allocated through operator new and not yet freed.
std::atomic<int64_t> g_liveBytes{0};

void* Allocate(size_t size) {
    if (g_allocationsLeft == 0) {
        throw std::bad_alloc();
    }
    if (g_allocationsLeft > 0) {
        --g_allocationsLeft;
    }
    void* const block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    g_liveBytes += static_cast<int64_t>(_msize(block));
    return block;
}

void Free(void* block) {
    if (block != nullptr) {
        g_liveBytes -= static_cast<int64_t>(_msize(block));
        std::free(block);
    }
}

} // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
void operator delete(void* block, size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, size_t) noexcept {
    Free(block);
}

namespace {

struct Walk {
    HRESULT firstFailure = S_OK;
    bool threw = false;
};

void Note(Walk& walk, HRESULT result) {
    if (FAILED(result) && walk.firstFailure == S_OK) {
        walk.firstFailure = result;
    }
}

// Opens every element of the storage and reads every stream, allocating nothing itself.
void WalkStorage(IStorage* storage, Walk& walk) {
    IEnumSTATSTG* elements = nullptr;
    Note(walk, storage->EnumElements(0, nullptr, 0, &elements));
    if (elements == nullptr) {
        return;
    }
    STATSTG stat{};
    ULONG fetched = 0;
    for (;;) {
        const HRESULT next = elements->Next(1, &stat, &fetched);
        Note(walk, next);
        if (next != S_OK || fetched != 1) {
            break;
        }
        if (stat.type == STGTY_STORAGE) {
            IStorage* child = nullptr;
            Note(walk, storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ, nullptr, 0, &child));
            if (child != nullptr) {
                WalkStorage(child, walk);
                child->Release();
            }
        } else {
            IStream* stream = nullptr;
            Note(walk, storage->OpenStream(stat.pwcsName, nullptr, STGM_READ, 0, &stream));
            if (stream != nullptr) {
                char buffer[4096];
                ULONG read = 0;
                HRESULT result = S_OK;
                do {
                    result = stream->Read(buffer, sizeof buffer, &read);
                    Note(walk, result);
                } while (result == S_OK);
                STATSTG streamStat{};
                Note(walk, stream->Stat(&streamStat, STATFLAG_NONAME));
                stream->Release();
            }
        }
        CoTaskMemFree(stat.pwcsName);
    }
    IEnumSTATSTG* clone = nullptr;
    Note(walk, elements->Clone(&clone));
    if (clone != nullptr) {
        clone->Release();
    }
    elements->Release();
}

// The file is opened, as the launcher opens its ZIP file, before the allocations are counted.
Walk OpenAndWalk(const wchar_t* path, long long allocationsLeft) {
    Walk walk;
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        walk.firstFailure = HRESULT_FROM_WIN32(GetLastError());
        return walk;
    }
    g_allocationsLeft = allocationsLeft;
    try {
        IStorage* root = nullptr;
        uint64_t declaredBytes = 0;
        Note(walk, OpenZipFileStorage(file, L"alloc.zip", &root, &declaredBytes));
        if (root != nullptr) {
            WalkStorage(root, walk);
            root->Release();
        }
    } catch (...) {
        walk.threw = true;
    }
    g_allocationsLeft = -1;
    CloseHandle(file);
    return walk;
}

TEST(ZipAllocation, EveryFailedAllocationBecomesOutOfMemory) {
    TestZipEntry timed{"dir/timed.txt", std::string(5000, 't'), true};
    timed.centralExtra = UnixTimesExtra(7, {1});
    timed.localExtra = UnixTimesExtra(7, {1, 2, 3});
    const std::string archive = BuildTestZip(
        {{"dir/", ""}, timed, {"dir/sub/deep.bin", "stored"}, {"top.txt", std::string(70000, 'x'), true}});
    TempFolder temp;
    const std::wstring path = temp.Join(L"alloc.zip");
    WriteBytes(path, archive);

    const Walk clean = OpenAndWalk(path.c_str(), -1);
    ASSERT_FALSE(clean.threw);
    ASSERT_EQ(clean.firstFailure, S_OK);
    long long failAt = 0;
    for (;; ++failAt) {
        const Walk walk = OpenAndWalk(path.c_str(), failAt);
        ASSERT_FALSE(walk.threw) << "an exception escaped at allocation " << failAt;
        if (walk.firstFailure == S_OK) {
            break; // the walk needs fewer allocations: every one has failed once
        }
        EXPECT_EQ(walk.firstFailure, E_OUTOFMEMORY) << "allocation " << failAt;
    }
    EXPECT_GT(failAt, 20);
}

// What an open archive at the reader's limits holds, with Windows' UTF-16 names (heap blocks as the C
// runtime sizes them; the native suite measures the same archives with UTF-32 names).
TEST(ZipAllocation, AnArchiveAtTheLimitsHoldsLittleMemory) {
    for (const LimitArchive& archive : ArchivesAtTheLimits()) {
        TempFolder temp;
        const std::wstring path = temp.Join(L"limits.zip");
        WriteBytes(path, archive.Build());

        const int64_t before = g_liveBytes;
        ComRef<IStorage> root;
        ASSERT_EQ(OpenZipPath(path, root.Put()), S_OK) << archive.what;
        const double mb = static_cast<double>(g_liveBytes - before) / 1e6;
        std::printf("[ figures  ] %s: %zu entries, %.1f MB, %.0f bytes per entry\n", archive.what,
                    archive.count, mb, mb * 1e6 / static_cast<double>(archive.count));
        EXPECT_LT(mb, 60.0) << archive.what;
    }
}

} // namespace
