#pragma once
// The packaged program and every process it starts, held in one job object, so that the launch
// lasts as long as anything runs from the work folder: a setup that starts its second stage from
// there and returns keeps its files until that stage ends. Processes whose image lies elsewhere
// (msiexec.exe from the system folder, the application a setup installed and starts at its end) are
// not waited for, nor is one that breaks away from the job (CREATE_BREAKAWAY_FROM_JOB, allowed):
// it is its own. Closing the job kills nothing.
//
// The wait needs no notification: after the program, it waits for each process of the job whose
// image lies in the work folder in turn and then looks again, until none is left. A process only
// starts others while it runs, so a stage started meanwhile is in the job's list at the next look.
// (A completion port would tell of new and ended processes too, but its messages are documented as
// not guaranteed to arrive, and the list with the process handles needs nothing more.)
#include <string>

#include <windows.h>

class ProgramJob {
  public:
    ProgramJob() = default;
    ProgramJob(const ProgramJob&) = delete;
    ProgramJob& operator=(const ProgramJob&) = delete;
    // The job's processes run on.
    ~ProgramJob();

    // Makes the job, for the work folder that folder holds (or, when it holds nothing, that path
    // names). False when no job could be made: then nothing is adopted and nothing is found in it,
    // and the launch waits for the program alone.
    bool Create(HANDLE folder, const std::wstring& path);

    // Puts the process into the job: a process started suspended, before it runs, so that
    // everything it starts is in the job too. True also when it is in the job already; false when
    // it cannot be put there (no job, or a job of its own that allows none inside).
    bool Adopt(HANDLE process) const;

    // A running process of the job whose image lies in the work folder, opened to be waited for
    // (closed by the caller); null when none is left.
    HANDLE NextInWorkFolder() const;

  private:
    HANDLE job_ = nullptr;
    std::wstring folder_; // the work folder's final path, "\\?\" form, ending with a backslash
};

// True when path names an entry below folder (which ends with a backslash), letter case ignored
// as the file system ignores it; both must be in the same form.
bool PathLiesBelow(const std::wstring& path, const std::wstring& folder);

// Waits with wait(process) for every process of the job that runs from the work folder, until none
// is left: wait returns once that process has ended.
template <class Wait> void WaitForWorkFolderProcesses(const ProgramJob& job, Wait wait) {
    for (HANDLE process = job.NextInWorkFolder(); process != nullptr; process = job.NextInWorkFolder()) {
        wait(process);
        CloseHandle(process);
    }
}
