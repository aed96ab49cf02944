#include "tools/pack/rsa_keys.h"

#include <algorithm>

#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/rsa_backend.h"
#include "tools/pack/temporary_file.h"
#include "tools/pack/terminal.h"

namespace {

// Far more than any PEM key; a larger file is not a key.
constexpr uint64_t kLargestKeyFile = 1 << 20;

std::string ReadKeyFile(const std::string& path, const char* what) {
    return ReadWholeFile(path, std::string("read the ") + what, kLargestKeyFile);
}

// Counts bits from the highest set one, ignoring leading zero bytes. For 00 01 00 01 the first
// nonzero byte leaves 3 bytes, 24 bits; its top byte 01 has 7 leading zero bits, so the result is
// 17. The shifting loop ends because that byte is not zero.
size_t SignificantBits(const std::vector<uint8_t>& number) {
    const auto first = std::find_if(number.begin(), number.end(), [](uint8_t byte) { return byte != 0; });
    if (first == number.end()) {
        return 0;
    }
    size_t bits = static_cast<size_t>(number.end() - first) * 8;
    for (uint8_t top = *first; (top & 0x80) == 0; top = static_cast<uint8_t>(top << 1)) {
        --bits;
    }
    return bits;
}

// Throws unless the numbers are an 8192-bit modulus with an exponent of at most 64 bits.
RsaPublicKey CheckedPublicKey(const PublicNumbers& numbers, const std::string& path) {
    if (SignificantBits(numbers.modulus) != kRsaBits) {
        throw PackError(path + " is not an 8192-bit RSA key");
    }
    if (SignificantBits(numbers.exponent) > 64) {
        throw PackError(path + ": the RSA exponent does not fit in 64 bits");
    }
    RsaPublicKey key = {};
    // Counting from the end drops leading zero bytes. The bit check above must come first: an
    // empty or short modulus would put the start of the copy before the vector's data.
    std::copy(numbers.modulus.end() - sizeof key.modulus, numbers.modulus.end(), key.modulus);
    // Big-endian: 01 00 01 builds 1, then 256, then 65537. Leading zero bytes add nothing, and the
    // check above keeps significant bits from being shifted out.
    for (const uint8_t byte : numbers.exponent) {
        key.exponent = (key.exponent << 8) | byte;
    }
    return key;
}

void WriteText(TemporaryFile& file, const std::string& text) {
    file.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace

PemKeyKind KeyFileKind(const std::string& path) {
    return PemKeyKindOf(ReadKeyFile(path, "key"));
}

// Replaces a final .pem with .pub.pem, otherwise appends it: keys/a.pem gives keys/a.pub.pem, and
// a.key gives a.key.pub.pem. A file named just .pem has no name before the suffix, so it becomes
// .pem.pub.pem.
std::string PublicKeyPathFor(const std::string& privatePath) {
    const std::string suffix = ".pem";
    const size_t nameStart = privatePath.size() - FileNameOf(privatePath).size();
    if (privatePath.size() > nameStart + suffix.size() && privatePath.ends_with(suffix)) {
        return privatePath.substr(0, privatePath.size() - suffix.size()) + ".pub.pem";
    }
    return privatePath + ".pub.pem";
}

RsaPublicKey GenerateKeyPair(const std::string& path, const std::optional<std::string>& passphrase) {
    const std::string publicPath = PublicKeyPathFor(path);
    // Checked for both names before any work, so an existing public key also stops the run.
    for (const std::string& target : {path, publicPath}) {
        if (SomethingAt(target)) {
            throw PackError(target + " already exists; not replacing a key");
        }
    }
    // Both files are started before the long generation, so a folder that is missing or not
    // writable is found at once.
    TemporaryFile privateFile(path, TemporaryFile::Readers::kOwnerOnly);
    TemporaryFile publicFile(publicPath);
    PrivateKey key;
    {
        // Lives in its own block so the progress display is finished before the files are written;
        // if generation throws, its destructor leaves out "done".
        Progress progress("keygen", 0);
        key = GenerateRsaKey(progress);
    }
    WriteText(privateFile, PrivateKeyText(key, passphrase));
    WriteText(publicFile, PublicKeyText(key));
    // The private file goes first, so a failure here leaves no public file; a failure of the
    // second commit is undone below.
    privateFile.CommitAsNew();
    try {
        publicFile.CommitAsNew();
    } catch (...) {
        RemoveFile(path); // never a private key without its public half
        throw;
    }
    return PublicHalf(key);
}

PrivateKey LoadPrivateKey(const std::string& path, const std::optional<std::string>& given) {
    const std::string text = ReadKeyFile(path, "private key");
    std::optional<std::string> passphrase = given;
    if (!passphrase && PemKeyKindOf(text) == PemKeyKind::kEncryptedPrivateKey) {
        // Refused before anything is asked: nobody could answer.
        if (!HasTerminal()) {
            throw PackError("the private key " + path +
                            " is encrypted, and there is no terminal to ask for its passphrase: give it with "
                            "--passphrase-file FILE or --passphrase-env VAR");
        }
        passphrase = AskPassphrase("Passphrase of " + path + ": ");
    }
    std::string reason;
    std::string unsound;
    PrivateKey key;
    try {
        key = ParsePrivateKey(text, passphrase, reason);
    } catch (const UnsoundKey& refused) {
        unsound = refused.what();
    }
    if (passphrase) {
        std::fill(passphrase->begin(), passphrase->end(), '\0');
    }
    if (!unsound.empty()) {
        throw PackError(path + " is not a usable RSA key: " + unsound);
    }
    if (!key) {
        throw PackError(path + " is not a PEM private key, or its passphrase is wrong" +
                        (reason.empty() ? "" : " (" + reason + ")"));
    }
    CheckedPublicKey(PublicNumbersOf(key), path);
    return key;
}

RsaPublicKey LoadPublicKey(const std::string& path) {
    const std::string text = ReadKeyFile(path, "public key");
    const PemKeyKind kind = PemKeyKindOf(text);
    // Only private keys are turned away by kind; an unknown text goes on to ParsePublicKey, which
    // decides whether it holds a key.
    if (kind == PemKeyKind::kPrivateKey || kind == PemKeyKind::kEncryptedPrivateKey) {
        throw PackError(path +
                        " is a private key, not a public key; keygen writes the public key beside it as " +
                        PublicKeyPathFor(path));
    }
    const std::optional<PublicNumbers> numbers = ParsePublicKey(text);
    if (!numbers) {
        throw PackError(path + " is not a PEM public key");
    }
    return CheckedPublicKey(*numbers, path);
}

// No path is known here, so the check's messages speak of "the key".
RsaPublicKey PublicHalf(const PrivateKey& key) {
    return CheckedPublicKey(PublicNumbersOf(key), "the key");
}
