#pragma once
// The passphrase OpenSSL asks for while it reads an encrypted private key: the one given
// (--passphrase-file, --passphrase-env), or else one typed at the terminal. OpenSSL tries more than one
// reading and asks again after a failed one, so what was typed is kept: a person is asked once.
#include <optional>
#include <string>

// Whether there is a terminal to ask on: the process's controlling terminal, /dev/tty, opens. That is
// where a person at a desk types, even with stdin redirected; a CI job, a service or ssh without -t
// has none. stdin is never read for a passphrase: in a pipeline it holds something else.
bool HasTerminal();

class PassphrasePrompt {
  public:
    PassphrasePrompt(const std::optional<std::string>& given, const std::string& keyPath);
    ~PassphrasePrompt();
    PassphrasePrompt(const PassphrasePrompt&) = delete;
    PassphrasePrompt& operator=(const PassphrasePrompt&) = delete;

    // OpenSSL's pem_password_cb, with this object as its user data.
    static int Answer(char* buffer, int size, int rwflag, void* self);

  private:
    int Answer(char* buffer, int size);

    std::optional<std::string> passphrase_;
    std::string keyPath_;
    bool asked_ = false;
};
