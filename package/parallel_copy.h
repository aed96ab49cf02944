#pragma once
// A small pool of threads that write unpacked files while the unpacking thread walks the tree: the
// walk creates the folders and opens each file's stream, a pool thread creates the file in its
// held folder, copies the stream into it and closes it. Entries are independent, so only the order
// in which files are written changes. The pool touches nothing else, and the unpacking thread starts
// the threads, hands them files and joins them before unpacking returns, so whole-or-nothing holds:
// after the first failure no new file is begun, and the result is false.
//
// Only for streams that may be used on any thread (the launcher's own ZIP storage, whose reads go
// through one lock and whose inflating runs in each stream): the shell's objects belong to their
// apartment. Open handles stay bounded: each queued file holds its folder open until it is written,
// and the queue holds at most a few files per thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <objidl.h>

// A held folder, shared by the walk and the files queued in it; closed with its last holder when
// owned, never when borrowed (the caller's work folder).
using SharedFolder = std::shared_ptr<void>;
SharedFolder OwnFolder(HANDLE folder);
SharedFolder BorrowFolder(HANDLE folder);

// Threads worth running for this machine: the processor count, at most 4 (beyond that the Wine
// server, through which every file operation goes there, takes no more).
unsigned UnpackThreadCount();

class FileCopyPool {
  public:
    // With threads < 2, or when no thread can be started, every file is copied in Submit itself.
    explicit FileCopyPool(unsigned threads);
    FileCopyPool(const FileCopyPool&) = delete;
    FileCopyPool& operator=(const FileCopyPool&) = delete;
    ~FileCopyPool();

    // Queues the stream (the reference is taken over) to be written as a new file name in folder, as
    // CopyStreamToFile does. False once any file has failed: the walk stops there.
    bool Submit(IStream* stream, const STATSTG& stat, const std::wstring& name, SharedFolder folder);
    // Waits for every queued file and joins the threads; adds the files created to createdEntries.
    // True when every file was written whole.
    bool Finish(uint64_t& createdEntries);

  private:
    struct Job {
        IStream* stream;
        STATSTG stat;
        std::wstring name;
        SharedFolder folder;
    };
    void Run();
    void Copy(Job& job);

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    size_t queueLimit_ = 0;
    uint64_t created_ = 0;
    bool failed_ = false;
    bool finishing_ = false;
};
