/*
 * Measures OpenSSL's SHA-256 under a capability mask by running the same executable again. The
 * parent builds arguments and an environment, spawns itself with the child's standard output
 * joined to a pipe, and reads one decimal number back. The child hashes its pieces and prints the
 * CPU seconds they took. Both sides depend on the same flag, variable name and line of text, so a
 * change on one side needs its match on the other.
 */
#include "openssl_child.h"

#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr char kChildFlag[] = "--openssl-sha256-child";
constexpr char kCapabilityVariable[] = "OPENSSL_ia32cap";

// This clock stands still while the thread is not running, so time taken by other processes is
// left out. 2 s and 500,000,000 ns give 2.5.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The parent's environment with the capability variable replaced.
std::vector<std::string> ChildEnvironment(const char* capabilityMask) {
    std::vector<std::string> entries;
    // The name has 15 characters and the '=' makes 16. Checking for '=' at index 15 keeps a
    // variable whose name merely begins the same way.
    const size_t prefixLength = std::strlen(kCapabilityVariable) + 1;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, kCapabilityVariable, prefixLength - 1) != 0 ||
            (*entry)[prefixLength - 1] != '=') {
            entries.emplace_back(*entry);
        }
    }
    entries.push_back(std::string(kCapabilityVariable) + "=" + capabilityMask);
    return entries;
}

// The result borrows the strings' buffers, so they must outlive it unchanged; posix_spawn needs
// the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

bool RunOpenSslSha256ChildIfAsked(int argc, char** argv, int32_t pieceBytes) {
    if (argc != 3 || std::strcmp(argv[1], kChildFlag) != 0) {
        return false;
    }
    // Without the variable this would measure OpenSSL's best path under the masked figure's name.
    if (std::getenv(kCapabilityVariable) == nullptr) {
        // The nonzero status makes the parent report the measurement as failed.
        std::exit(2);
    }
    const long pieces = std::strtol(argv[2], nullptr, 10);
    const std::vector<uint8_t> piece(static_cast<size_t>(pieceBytes), 0x5a);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, piece.data(), piece.size()); // warm-up: library start, first touch
    const double start = ThreadCpuSeconds();
    for (long i = 0; i < pieces; ++i) {
        EVP_DigestUpdate(context, piece.data(), piece.size());
    }
    const double seconds = ThreadCpuSeconds() - start;
    uint8_t digest[32];
    EVP_DigestFinal_ex(context, digest, nullptr);
    EVP_MD_CTX_free(context);
    std::printf("%.9f\n", seconds);
    return true;
}

ChildMeasurement MeasureOpenSslSha256InChild(const char* capabilityMask, int32_t pieces) {
    int output[2];
    if (pipe(output) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order added: the write end must become standard output before the
    // original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);

    std::vector<std::string> arguments = {"/proc/self/exe", kChildFlag, std::to_string(pieces)};
    std::vector<std::string> environment = ChildEnvironment(capabilityMask);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, Pointers(arguments).data(),
                                    Pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end open, read could never report end of file.
    close(output[1]);

    ChildMeasurement measurement;
    if (spawned == 0) {
        char text[64] = {};
        ssize_t length = 0;
        // A pipe may deliver the line in parts, so reading goes on to end of file or 63 bytes; the
        // last byte stays zero to end the text for strtod.
        for (ssize_t got = 0; length < static_cast<ssize_t>(sizeof text) - 1; length += got) {
            got = read(output[0], text + length, sizeof text - 1 - static_cast<size_t>(length));
            if (got <= 0) {
                break;
            }
        }
        int status = 0;
        waitpid(child, &status, 0);
        measurement.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && length > 0;
        measurement.cpuSeconds = std::strtod(text, nullptr);
        measurement.ok = measurement.ok && measurement.cpuSeconds > 0;
    }
    close(output[0]);
    return measurement;
}
