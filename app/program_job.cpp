#include "app/program_job.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "win32/long_path.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"

namespace {

constexpr DWORD kLongestPath = 32768;

// The name the file system gives the open file or folder: "\\?\" form, long names (never 8.3),
// the volume's own drive letter (not a substituted one), links resolved. Empty when unknown.
std::wstring FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0 || length > kLongestPath) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length); // too small: length counts the terminator
    }
}

// path (a full path, in any form) in the form that FinalPath gives; when it cannot be opened, its
// "\\?\" form as it is.
std::wstring ComparablePath(const std::wstring& path) {
    const OwnedFile file(CreateFileW(LongPathForm(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring final = file.IsOpen() ? FinalPath(file.Get()) : std::wstring();
    return final.empty() ? LongPathForm(path) : final;
}

std::wstring ImagePath(HANDLE process) {
    std::wstring image(kLongestPath, L'\0');
    DWORD size = kLongestPath;
    if (!QueryFullProcessImageNameW(process, 0, image.data(), &size)) {
        return {};
    }
    image.resize(size);
    return image;
}

// The ids of the job's processes now; empty when they cannot be read.
std::vector<DWORD> ProcessIds(HANDLE job) {
    // The record is two counts and then the ids, each a ULONG_PTR: held in ULONG_PTRs, aligned.
    static_assert(offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList) == sizeof(ULONG_PTR));
    constexpr size_t kMostIds = 1 << 20;
    size_t capacity = 64;
    for (;;) {
        std::vector<ULONG_PTR> buffer(1 + capacity);
        auto* const list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
        const BOOL read =
            QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                      static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR)), nullptr);
        const bool full =
            read ? list->NumberOfProcessIdsInList == capacity && list->NumberOfAssignedProcesses > capacity
                 : GetLastError() == ERROR_MORE_DATA;
        if (full && capacity < kMostIds) {
            capacity = std::max<size_t>(capacity * 2, list->NumberOfAssignedProcesses + 16);
            continue;
        }
        if (!read && !full) {
            return {};
        }
        const size_t listed = std::min<size_t>(list->NumberOfProcessIdsInList, capacity);
        std::vector<DWORD> ids;
        ids.reserve(listed);
        for (size_t i = 0; i < listed; ++i) {
            ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
        }
        return ids;
    }
}

// Opened to be waited for and looked at. Wine answers whether a process is in a job only through
// the full query right; Windows takes the limited one where the full one is refused.
HANDLE OpenForWaiting(DWORD id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id);
    return process != nullptr ? process
                              : OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
}

} // namespace

ProgramJob::~ProgramJob() {
    if (job_ != nullptr) {
        CloseHandle(job_);
    }
}

bool ProgramJob::Create(HANDLE folder, const std::wstring& path) {
    std::wstring final =
        folder != nullptr && folder != INVALID_HANDLE_VALUE ? FinalPath(folder) : std::wstring();
    if (final.empty() && !path.empty()) {
        final = ComparablePath(path);
    }
    if (final.empty()) {
        return false;
    }
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return false;
    }
    // A program that asks to leave the job may: refused, its start would fail. Nothing is killed
    // when the job closes: the application that a setup starts at its end outlives the launcher.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return false;
    }
    job_ = job;
    folder_ = JoinPath(final, L"");
    return true;
}

bool ProgramJob::Adopt(HANDLE process) const {
    if (job_ == nullptr) {
        return false;
    }
    BOOL inJob = FALSE;
    if (IsProcessInJob(process, job_, &inJob) && inJob) {
        return true;
    }
    return AssignProcessToJobObject(job_, process) != 0;
}

HANDLE ProgramJob::NextInWorkFolder() const {
    if (job_ == nullptr) {
        return nullptr;
    }
    for (const DWORD id : ProcessIds(job_)) {
        const HANDLE process = OpenForWaiting(id);
        if (process == nullptr) {
            continue;
        }
        // The id may belong to another process by now, and an ended process may still be listed.
        BOOL inJob = FALSE;
        if (IsProcessInJob(process, job_, &inJob) && inJob &&
            WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            const std::wstring image = ImagePath(process);
            if (!image.empty() && PathLiesBelow(ComparablePath(image), folder_)) {
                return process;
            }
        }
        CloseHandle(process);
    }
    return nullptr;
}

bool PathLiesBelow(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || folder.back() != L'\\' || path.size() <= folder.size()) {
        return false;
    }
    const int length = static_cast<int>(folder.size());
    return CompareStringOrdinal(path.c_str(), length, folder.c_str(), length, TRUE) == CSTR_EQUAL;
}
