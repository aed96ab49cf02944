#include "pack_tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

size_t Outcome::ErrLines() const {
    return static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// The command that runs the tool: the Linux packager, or the Windows one under Wine.
std::vector<std::string> ToolCommand() {
    const char* exe = std::getenv("TARNWICK_PACK_EXE");
    const char* prefix = std::getenv("TARNWICK_WINEPREFIX");
    if (exe != nullptr && prefix != nullptr) {
        return {WINE_RUN, prefix, exe};
    }
    return {PACK_TOOL};
}

pid_t Start(const std::vector<std::string>& args, const fs::path& folder, bool unprivileged,
            std::vector<std::string> all = ToolCommand()) {
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const fs::path outPath = folder / "stdout.txt";
    const fs::path errPath = folder / "stderr.txt";
    const bool dropRoot = unprivileged && geteuid() == 0;
    const uid_t nobody = 65534;
    const pid_t pid = fork();
    if (pid == 0) {
        // As in a CI job: a session of its own has no controlling terminal (/dev/tty does not open),
        // and stdin is empty, so a prompt could be neither shown nor answered.
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (setsid() < 0 || in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(127);
        }
        if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
            static const char kMessage[] = "test: cannot run the tool as nobody\n";
            (void)!write(2, kMessage, sizeof kMessage - 1);
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

} // namespace

bool ToolIsWindowsBuild() {
    return ToolCommand().size() > 1;
}

pid_t StartTool(const std::vector<std::string>& args, const fs::path& folder) {
    return Start(args, folder, false);
}

Outcome FinishTool(pid_t pid, const fs::path& folder) {
    Outcome outcome;
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    outcome.out = ReadText(folder / "stdout.txt");
    outcome.err = ReadText(folder / "stderr.txt");
    fs::remove(folder / "stdout.txt");
    fs::remove(folder / "stderr.txt");
    return outcome;
}

Outcome RunTool(const std::vector<std::string>& args, const fs::path& folder, bool unprivileged) {
    // Wine, rarely, loses a new process in its own start-up: status 1 and not a byte of output, which
    // the packager never gives (every failure is named). Such a run is tried again, at most twice.
    constexpr int kStartTries = 3;
    Outcome outcome;
    for (int tries = 0; tries < kStartTries; ++tries) {
        outcome = FinishTool(Start(args, folder, unprivileged), folder);
        const bool lostInStartUp =
            ToolIsWindowsBuild() && outcome.status == 1 && outcome.out.empty() && outcome.err.empty();
        if (!lostInStartUp) {
            break;
        }
    }
    return outcome;
}

void Touch(const fs::path& path, const std::string& text, time_t modified) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::vector<std::string> FolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
