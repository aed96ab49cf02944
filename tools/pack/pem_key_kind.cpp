#include "tools/pack/pem_key_kind.h"

#include <memory>
#include <string>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// One PEM block as PEM_read_bio hands it over; its fields are OpenSSL's to free.
struct PemBlock {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;

    ~PemBlock() {
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
};

PemKeyKind KindOf(const PemBlock& block) {
    const std::string name = block.name;
    if (name == "PUBLIC KEY" || name == "RSA PUBLIC KEY") {
        return PemKeyKind::kPublicKey;
    }
    if (!name.ends_with("PRIVATE KEY")) {
        return PemKeyKind::kUnknown;
    }
    if (name == "ENCRYPTED PRIVATE KEY") {
        return PemKeyKind::kEncryptedPrivateKey;
    }
    // The older form keeps the cipher in the block's headers (RFC 1421); a header that cannot be read
    // counts as encrypted, so that no reading of it is tried without a passphrase.
    EVP_CIPHER_INFO cipher = {};
    const bool clear = PEM_get_EVP_CIPHER_INFO(block.header, &cipher) == 1 && cipher.cipher == nullptr;
    return clear ? PemKeyKind::kPrivateKey : PemKeyKind::kEncryptedPrivateKey;
}

} // namespace

PemKeyKind ReadPemKeyKind(FILE* file) {
    PemKeyKind kind = PemKeyKind::kUnknown;
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_fp(file, BIO_NOCLOSE));
    while (bio && kind == PemKeyKind::kUnknown) {
        PemBlock block;
        if (PEM_read_bio(bio.get(), &block.name, &block.header, &block.data, &block.length) != 1) {
            break;
        }
        kind = KindOf(block);
    }
    ERR_clear_error(); // the end of the file is queued as an error
    std::rewind(file);
    return kind;
}
