#include "tools/pack/rsa_keys.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/passphrase_prompt.h"
#include "tools/pack/pem_key_kind.h"
#include "tools/pack/progress.h"
#include "tools/pack/temporary_file.h"

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct BnDeleter {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using BigNum = std::unique_ptr<BIGNUM, BnDeleter>;

struct CtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, CtxDeleter>;

File OpenForReading(const std::string& path, const char* what) {
    // fopen would open a folder; its read would then fail without a reason.
    struct stat info = {};
    File file(std::fopen(path.c_str(), "rb"));
    if (!file || fstat(fileno(file.get()), &info) != 0) {
        throw FileError(std::string("read the ") + what, path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(std::string("read the ") + what, path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    return file;
}

BigNum KeyNumber(const EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &value)) {
        throw PackError(std::string("cannot read the RSA parameter ") + name);
    }
    return BigNum(value);
}

// Throws unless key is 8192-bit RSA with an exponent of at most 64 bits.
void CheckKeyShape(const EVP_PKEY* key, const std::string& path) {
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) != kRsaBits) {
        throw PackError(path + " is not an 8192-bit RSA key");
    }
    if (BN_num_bits(KeyNumber(key, OSSL_PKEY_PARAM_RSA_E).get()) > 64) {
        throw PackError(path + ": the RSA exponent does not fit in 64 bits");
    }
}

RsaPublicKey PublicNumbers(const EVP_PKEY* key) {
    RsaPublicKey result = {};
    const BigNum n = KeyNumber(key, OSSL_PKEY_PARAM_RSA_N);
    const BigNum e = KeyNumber(key, OSSL_PKEY_PARAM_RSA_E);
    BN_bn2binpad(n.get(), result.modulus, sizeof(result.modulus));
    uint8_t exponent[8];
    BN_bn2binpad(e.get(), exponent, sizeof(exponent));
    for (const uint8_t byte : exponent) {
        result.exponent = (result.exponent << 8) | byte;
    }
    return result;
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

// Called by OpenSSL while it searches for primes; 0 stops the generation.
int KeygenStep(EVP_PKEY_CTX* context) {
    static_cast<Progress*>(EVP_PKEY_CTX_get_app_data(context))->Advance(0);
    return PendingInterrupt() != 0 ? 0 : 1;
}

template <typename Write> void WritePem(const TemporaryFile& file, Write write) {
    const Bio bio(BIO_new_fd(file.fd(), BIO_NOCLOSE));
    if (!bio || !write(bio.get()) || BIO_flush(bio.get()) <= 0) {
        throw FileError("write", file.path(), errno != 0 ? errno : EIO);
    }
}

int NoPassphrase(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*data*/) {
    return -1;
}

} // namespace

PemKeyKind KeyFileKind(const std::string& path) {
    return ReadPemKeyKind(OpenForReading(path, "key").get());
}

std::string PublicKeyPathFor(const std::string& privatePath) {
    const std::string suffix = ".pem";
    const size_t nameStart = privatePath.rfind('/') + 1;
    if (privatePath.size() > nameStart + suffix.size() &&
        privatePath.compare(privatePath.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return privatePath.substr(0, privatePath.size() - suffix.size()) + ".pub.pem";
    }
    return privatePath + ".pub.pem";
}

RsaPublicKey GenerateKeyPair(const std::string& path, const std::optional<std::string>& passphrase) {
    const std::string publicPath = PublicKeyPathFor(path);
    for (const std::string& target : {path, publicPath}) {
        struct stat info = {};
        if (lstat(target.c_str(), &info) == 0) {
            throw PackError(target + " already exists; not replacing a key");
        }
    }
    // Both files are started before the long generation, so a folder that is missing or not
    // writable is found at once.
    TemporaryFile privateFile(path);
    TemporaryFile publicFile(publicPath);

    const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* generated = nullptr;
    BigNum exponent(BN_new());
    Progress progress("keygen", 0);
    if (!context || !exponent || !BN_set_word(exponent.get(), RSA_F4) ||
        EVP_PKEY_keygen_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kRsaBits) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) <= 0) {
        throw PackError("RSA key generation failed");
    }
    EVP_PKEY_CTX_set_app_data(context.get(), &progress);
    EVP_PKEY_CTX_set_cb(context.get(), KeygenStep);
    const bool made = EVP_PKEY_keygen(context.get(), &generated) > 0;
    ThrowIfInterrupted();
    if (!made) {
        throw PackError("RSA key generation failed");
    }
    const PrivateKey key(generated);

    WritePem(privateFile, [&](BIO* bio) {
        if (passphrase) {
            return PEM_write_bio_PKCS8PrivateKey(bio, key.get(), EVP_aes_256_cbc(), passphrase->data(),
                                                 static_cast<int>(passphrase->size()), nullptr, nullptr) == 1;
        }
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    WritePem(publicFile, [&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()) == 1; });
    privateFile.CommitAsNew(0600);
    try {
        publicFile.CommitAsNew(0644);
    } catch (...) {
        unlink(path.c_str()); // never a private key without its public half
        throw;
    }
    return PublicNumbers(key.get());
}

PrivateKey LoadPrivateKey(const std::string& path, const std::optional<std::string>& passphrase) {
    const File file = OpenForReading(path, "private key");
    // Refused before OpenSSL would ask: nobody could answer.
    if (!passphrase && ReadPemKeyKind(file.get()) == PemKeyKind::kEncryptedPrivateKey && !HasTerminal()) {
        throw PackError("the private key " + path +
                        " is encrypted, and there is no terminal to ask for its passphrase: give it with "
                        "--passphrase-file FILE or --passphrase-env VAR");
    }
    PassphrasePrompt prompt(passphrase, path);
    PrivateKey key(PEM_read_PrivateKey(file.get(), nullptr, PassphrasePrompt::Answer, &prompt));
    if (!key) {
        throw PackError(path + " is not a PEM private key, or its passphrase is wrong");
    }
    CheckKeyShape(key.get(), path);
    return key;
}

RsaPublicKey LoadPublicKey(const std::string& path) {
    const File file = OpenForReading(path, "public key");
    const PemKeyKind kind = ReadPemKeyKind(file.get());
    if (kind == PemKeyKind::kPrivateKey || kind == PemKeyKind::kEncryptedPrivateKey) {
        throw PackError(path +
                        " is a private key, not a public key; keygen writes the public key beside it as " +
                        PublicKeyPathFor(path));
    }
    // A public key needs no passphrase: whatever else the file holds, nothing is asked.
    const PrivateKey key(PEM_read_PUBKEY(file.get(), nullptr, NoPassphrase, nullptr));
    if (!key) {
        throw PackError(path + " is not a PEM public key");
    }
    CheckKeyShape(key.get(), path);
    return PublicNumbers(key.get());
}

RsaPublicKey PublicHalf(const PrivateKey& key) {
    return PublicNumbers(key.get());
}

void PrivateRsa(const PrivateKey& key, const uint8_t* in, uint8_t* out) {
    const size_t size = kRsaBits / 8;
    const KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t written = size;
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) <= 0 ||
        EVP_PKEY_decrypt(context.get(), out, &written, in, size) <= 0 || written != size) {
        throw PackError("the RSA private operation failed");
    }
}
