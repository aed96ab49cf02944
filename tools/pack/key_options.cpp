#include "tools/pack/key_options.h"

#include <cstdio>
#include <cstdlib>

#include "tools/pack/command_line.h"
#include "tools/pack/environment_variable.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/rsa_keys.h"

namespace {

// Far more than any passphrase file; a larger file is not one.
constexpr uint64_t kLargestPassphraseFile = 1 << 20;

std::string FirstLine(const std::string& path) {
    const std::string text = ReadWholeFile(path, "read the passphrase file", kLargestPassphraseFile);
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

std::optional<std::string> ChosenPassphrase(const CommandLine& line) {
    const std::optional<std::string> file = line.Option("passphrase-file");
    const std::optional<std::string> variable = line.Option("passphrase-env");
    if (file && variable) {
        throw UsageError("give at most one of --passphrase-file and --passphrase-env");
    }
    std::optional<std::string> passphrase;
    if (file) {
        passphrase = FirstLine(*file);
        if (passphrase->empty()) {
            throw PackError("the passphrase file " + *file + " is empty");
        }
    } else if (variable) {
        passphrase = EnvironmentVariable(*variable);
        if (!passphrase || passphrase->empty()) {
            throw PackError("the environment variable " + *variable +
                            " (--passphrase-env) is not set or empty");
        }
    }
    return passphrase;
}

void NoteOtherPublicKeyNaming(const std::string& publicKeyPath) {
    const std::string older = ".pem.pub";
    if (publicKeyPath.size() > older.size() &&
        publicKeyPath.compare(publicKeyPath.size() - older.size(), older.size(), older) == 0) {
        std::fprintf(stderr,
                     "tarnwick-pack: note: %s is read as a public key; keygen now names public keys "
                     "KEY.pub.pem\n",
                     publicKeyPath.c_str());
    }
}

void WarnIfPassphraseUnused(const std::string& path, const std::optional<std::string>& passphrase) {
    if (passphrase && KeyFileKind(path) == PemKeyKind::kPrivateKey) {
        std::fprintf(stderr,
                     "tarnwick-pack: warning: the private key %s is not encrypted; the passphrase given is "
                     "not used\n",
                     path.c_str());
    }
}
