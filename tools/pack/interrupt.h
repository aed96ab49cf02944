#pragma once
// SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl+C and Ctrl+Break as SIGINT, closing the console as
// SIGHUP) end the packager without leaving files behind. The handler only notes
// the signal; the work looks for it between pieces (ThrowIfInterrupted) and unwinds, so each
// temporary file is removed by the object that made it. The exit status is then 128 + the signal (130, 143,
// 129).
//
// A second signal, for work stuck where it does not look, ends the process at once from the handler,
// removing the files registered here (every TemporaryFile).
#include <exception>
#include <string>

class Interrupted : public std::exception {
  public:
    explicit Interrupted(int signal) : signal_(signal) {}
    int signal() const { return signal_; }
    const char* what() const noexcept override { return "interrupted"; }

  private:
    int signal_;
};

void InstallInterruptHandlers();

// The signal that arrived, or 0.
int PendingInterrupt();
void ThrowIfInterrupted();

// For work that cannot unwind (a library's callback): when a signal is pending, removes the registered
// files and ends the process with 128 + the signal, as a second signal would.
void EndIfInterrupted();

// Files the handler removes when a second signal ends the process; a slot number for Unregister, or
// -1 when every slot is taken (the file is then only removed by its owner).
int RegisterTemporaryPath(const std::string& path);
void UnregisterTemporaryPath(int slot);
