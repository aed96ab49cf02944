#include "tools/pack/key_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "tools/pack/command_line.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/rsa_keys.h"

namespace {

std::string FirstLine(const std::string& path) {
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0) {
        throw FileError("read the passphrase file", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError("read the passphrase file", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw FileError("read the passphrase file", path, errno != 0 ? errno : EIO);
    }
    std::string line;
    std::getline(file, line);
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
        const char* value = std::getenv(variable->c_str());
        if (value == nullptr || *value == '\0') {
            throw PackError("the environment variable " + *variable +
                            " (--passphrase-env) is not set or empty");
        }
        passphrase = value;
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

void WarnIfKeyReadableByOthers(const std::string& path) {
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        std::fprintf(stderr,
                     "tarnwick-pack: warning: the private key %s can be read by others (mode %03o); "
                     "chmod 600 it\n",
                     path.c_str(), static_cast<unsigned>(info.st_mode & 0777));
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
