#include "package/parallel_copy.h"

#include <algorithm>

#include "package/unpack.h"

namespace {

constexpr unsigned kMaxThreads = 4;
constexpr size_t kQueuedPerThread = 8;

} // namespace

SharedFolder OwnFolder(HANDLE folder) {
    return SharedFolder(folder, [](HANDLE handle) { CloseHandle(handle); });
}

SharedFolder BorrowFolder(HANDLE folder) {
    return SharedFolder(folder, [](HANDLE) {});
}

unsigned UnpackThreadCount() {
    SYSTEM_INFO system;
    GetNativeSystemInfo(&system);
    return std::clamp<unsigned>(system.dwNumberOfProcessors, 1, kMaxThreads);
}

FileCopyPool::FileCopyPool(unsigned threads) {
    if (threads < 2) {
        return;
    }
    queueLimit_ = kQueuedPerThread * threads;
    try {
        for (unsigned i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Run(); });
        }
    } catch (...) {
        // Fewer threads, or none: Submit then copies itself.
    }
}

FileCopyPool::~FileCopyPool() {
    if (!threads_.empty()) {
        // Left without Finish (an exception on the walk): nothing queued is begun any more.
        {
            const std::lock_guard<std::mutex> guard(lock_);
            failed_ = true;
        }
        uint64_t ignored = 0;
        Finish(ignored);
    }
}

void FileCopyPool::Copy(Job& job) {
    uint64_t created = 0;
    bool copied = false;
    try {
        copied = CopyStreamToFile(job.stream, job.stat, job.folder.get(), job.name, created);
    } catch (...) {
        // Out of memory for the buffer: a failure like any other.
    }
    job.stream->Release();
    job.folder.reset();
    const std::lock_guard<std::mutex> guard(lock_);
    created_ += created;
    failed_ = failed_ || !copied;
}

void FileCopyPool::Run() {
    for (;;) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return !queue_.empty() || finishing_; });
        if (queue_.empty()) {
            return;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        const bool skip = failed_;
        guard.unlock();
        changed_.notify_all();
        if (skip) {
            // After a failure nothing more is begun.
            job.stream->Release();
            continue;
        }
        Copy(job);
    }
}

bool FileCopyPool::Submit(IStream* stream, const STATSTG& stat, const std::wstring& name,
                          SharedFolder folder) {
    Job job{stream, stat, {}, std::move(folder)};
    job.stat.pwcsName = nullptr;
    try {
        job.name = name;
        if (threads_.empty()) {
            if (!failed_) {
                Copy(job);
            } else {
                stream->Release();
            }
            return !failed_;
        }
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return queue_.size() < queueLimit_ || failed_; });
        if (failed_) {
            guard.unlock();
            stream->Release();
            return false;
        }
        queue_.push_back(std::move(job));
    } catch (...) {
        stream->Release();
        throw;
    }
    changed_.notify_all();
    return true;
}

bool FileCopyPool::Finish(uint64_t& createdEntries) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        finishing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    const std::lock_guard<std::mutex> guard(lock_);
    createdEntries += created_;
    created_ = 0;
    return !failed_;
}
