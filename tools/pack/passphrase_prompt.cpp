/*
 * Hands OpenSSL the passphrase of a private key through its password callback. The static Answer
 * recovers the object from the user data, and the member Answer copies out the stored passphrase,
 * first prompting for one if none was given and a terminal opens.
 */
#include "tools/pack/passphrase_prompt.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

bool HasTerminal() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

PassphrasePrompt::PassphrasePrompt(const std::optional<std::string>& given, const std::string& keyPath)
    : passphrase_(given), keyPath_(keyPath) {}

PassphrasePrompt::~PassphrasePrompt() {
    if (passphrase_) {
        OPENSSL_cleanse(passphrase_->data(), passphrase_->size());
    }
}

int PassphrasePrompt::Answer(char* buffer, int size, int /*rwflag*/, void* self) {
    return static_cast<PassphrasePrompt*>(self)->Answer(buffer, size);
}

int PassphrasePrompt::Answer(char* buffer, int size) {
    if (!passphrase_ && !asked_ && HasTerminal()) {
        // Set before the prompt, so a prompt that fails or is broken off is not repeated on
        // OpenSSL's next call either.
        asked_ = true;
        char typed[1024] = {};
        const std::string prompt = "Passphrase of " + keyPath_ + ": ";
        if (EVP_read_pw_string(typed, sizeof typed, prompt.c_str(), 0) == 0) {
            passphrase_ = typed;
        }
        OPENSSL_cleanse(typed, sizeof typed);
    }
    // A passphrase longer than the buffer is refused, since a shortened one would be a different
    // passphrase.
    if (!passphrase_ || passphrase_->size() > static_cast<size_t>(size)) {
        return -1;
    }
    std::memcpy(buffer, passphrase_->data(), passphrase_->size());
    return static_cast<int>(passphrase_->size());
}
