/*
 * Wraps OpenSSL's key generation, PEM writing and PEM reading in calls that return owned keys,
 * strings or byte vectors. The writers hand a lambda to Written, which supplies the memory BIO and
 * turns a failure into an exception; the readers open their text through ReadBio.
 * OpenSslReadPrivate and OpenSslReadPublic report a refusal as null, so that a test can expect
 * one, while OpenSslReadPem throws.
 */
#include "openssl_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

struct ContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// The text write put into a memory BIO; throws when write fails.
template <typename Write> std::string Written(Write write) {
    const Bio bio(BIO_new(BIO_s_mem()));
    // Success is exactly 1, so a lambda around a call that returns a byte count must map it first,
    // as OpenSslWritePem does.
    if (!bio || write(bio.get()) != 1) {
        throw std::runtime_error("OpenSSL could not write the key");
    }
    char* data = nullptr;
    // data points into memory the BIO owns, so the text is copied out before bio is freed on
    // return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

// The BIO reads the string's bytes in place, so text must outlive it.
Bio ReadBio(const std::string& text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Passphrase callback for the readers: the passphrase given through userdata.
int GivePassphrase(char* buffer, int size, int /*rwflag*/, void* userdata) {
    const auto* passphrase = static_cast<const std::string*>(userdata);
    // A passphrase too long for the buffer is refused; cut short, it would be tried as a different
    // passphrase.
    if (static_cast<int>(passphrase->size()) > size) {
        return -1;
    }
    passphrase->copy(buffer, passphrase->size());
    return static_cast<int>(passphrase->size());
}

// EVP_PKEY_get_bn_param allocates the BIGNUM because value starts null, so it is freed here. The
// bytes are big-endian without leading zeros: 65537 gives 01 00 01.
std::vector<uint8_t> Number(const EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1) {
        throw std::runtime_error(std::string("OpenSSL has no RSA number ") + name);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, bytes.data());
    BN_free(value);
    return bytes;
}

} // namespace

OpenSslKey OpenSslRsaKey(int bits, int primes) {
    const std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* key = nullptr;
    // The order matters: the context must be set up for key generation before it takes the bit and
    // prime counts. These calls report failure as zero or a negative number, hence <= 0.
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_primes(context.get(), primes) <= 0 ||
        EVP_PKEY_keygen(context.get(), &key) <= 0) {
        throw std::runtime_error("OpenSSL could not make an RSA key");
    }
    return OpenSslKey(key);
}

OpenSslKey OpenSslEcKey() {
    OpenSslKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        throw std::runtime_error("OpenSSL could not make an EC key");
    }
    return key;
}

// With a null cipher the passphrase is ignored and the key is written in the clear.
std::string OpenSslPkcs8Pem(const EVP_PKEY* key, const EVP_CIPHER* cipher, const std::string& passphrase) {
    return Written([&](BIO* bio) {
        if (cipher == nullptr) {
            return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        }
        return PEM_write_bio_PKCS8PrivateKey(bio, key, cipher, passphrase.data(),
                                             static_cast<int>(passphrase.size()), nullptr, nullptr);
    });
}

// schemeNid fixes the key derivation and the cipher together, whereas OpenSslPkcs8Pem is given the
// cipher alone.
std::string OpenSslPkcs8PemWithScheme(const EVP_PKEY* key, int schemeNid, const std::string& passphrase) {
    return Written([&](BIO* bio) {
        return PEM_write_bio_PKCS8PrivateKey_nid(bio, key, schemeNid, passphrase.data(),
                                                 static_cast<int>(passphrase.size()), nullptr, nullptr);
    });
}

std::string OpenSslTraditionalPem(const EVP_PKEY* key, const EVP_CIPHER* cipher,
                                  const std::string& passphrase) {
    return Written([&](BIO* bio) {
        return PEM_write_bio_PrivateKey_traditional(bio, key, cipher,
                                                    reinterpret_cast<const unsigned char*>(passphrase.data()),
                                                    static_cast<int>(passphrase.size()), nullptr, nullptr);
    });
}

std::string OpenSslPublicPem(const EVP_PKEY* key) {
    return Written([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key); });
}

std::string OpenSslRsaPublicKeyPem(const EVP_PKEY* key) {
    return Written([&](BIO* bio) {
        // "type-specific": PKCS#1's RSAPublicKey rather than a SubjectPublicKeyInfo.
        OSSL_ENCODER_CTX* context =
            OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr);
        // A missing context becomes 0, which makes Written throw. The context is freed first on
        // both paths, and freeing null does nothing.
        const int written = context != nullptr ? OSSL_ENCODER_to_bio(context, bio) : 0;
        OSSL_ENCODER_CTX_free(context);
        return written;
    });
}

OpenSslKey OpenSslReadPrivate(const std::string& text, const std::string& passphrase) {
    const Bio bio = ReadBio(text);
    // The cast is needed because userdata is a plain void*; GivePassphrase only reads the string.
    // The callback is used just for encrypted text, so a clear key is read whatever the
    // passphrase.
    OpenSslKey key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassphrase, const_cast<std::string*>(&passphrase)));
    // A refused text leaves entries in the thread's OpenSSL error queue; they are dropped so that
    // later calls do not find them.
    ERR_clear_error();
    return key;
}

OpenSslKey OpenSslReadPublic(const std::string& text) {
    const Bio bio = ReadBio(text);
    OpenSslKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return key;
}

bool OpenSslChecks(const EVP_PKEY* key) {
    const std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> context(
        EVP_PKEY_CTX_new(const_cast<EVP_PKEY*>(key), nullptr));
    // Anything but 1, including a negative result for an unsupported check, counts as
    // inconsistent.
    return context && EVP_PKEY_check(context.get()) == 1;
}

// The order is n, e, d, the two primes, their two exponents and the coefficient. A key without its
// private half throws at d; OpenSslPublicNumbers serves those.
RsaKeyNumbers OpenSslNumbers(const EVP_PKEY* key) {
    return {Number(key, OSSL_PKEY_PARAM_RSA_N),         Number(key, OSSL_PKEY_PARAM_RSA_E),
            Number(key, OSSL_PKEY_PARAM_RSA_D),         Number(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
            Number(key, OSSL_PKEY_PARAM_RSA_FACTOR2),   Number(key, OSSL_PKEY_PARAM_RSA_EXPONENT1),
            Number(key, OSSL_PKEY_PARAM_RSA_EXPONENT2), Number(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1)};
}

RsaPublicNumbers OpenSslPublicNumbers(const EVP_PKEY* key) {
    return {Number(key, OSSL_PKEY_PARAM_RSA_N), Number(key, OSSL_PKEY_PARAM_RSA_E)};
}

OpenSslPem OpenSslReadPem(const std::string& text) {
    const Bio bio = ReadBio(text);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    // Takes the first block in text. OpenSSL allocates name, header and data, so all three are
    // freed below once copied. The header is not kept: a block encrypted in its headers comes back
    // as its ciphertext.
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
        ERR_clear_error();
        throw std::runtime_error("OpenSSL reads no PEM block");
    }
    OpenSslPem pem = {name, std::vector<uint8_t>(data, data + length)};
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    return pem;
}

std::string OpenSslWritePem(const std::string& label, const std::vector<uint8_t>& der) {
    return Written([&](BIO* bio) {
        return PEM_write_bio(bio, label.c_str(), "", der.data(), static_cast<long>(der.size())) > 0 ? 1 : 0;
    });
}

std::string Rewrapped(const std::string& text, size_t width, const std::string& eol) {
    const OpenSslPem pem = OpenSslReadPem(text);
    // Four letters for every three bytes, rounded up, plus the zero EVP_EncodeBlock appends: 4
    // bytes need 4 * 2 + 1 = 9. The resize to the returned count, here 8, drops that zero.
    std::string letters(4 * ((pem.der.size() + 2) / 3) + 1, '\0');
    letters.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(letters.data()),
                                                       pem.der.data(), static_cast<int>(pem.der.size()))));
    std::string out = "-----BEGIN " + pem.label + "-----" + eol;
    // width must be above zero for the loop to advance. The last line may be shorter: 8 letters at
    // width 5 give lines of 5 and 3.
    for (size_t i = 0; i < letters.size(); i += width) {
        out += letters.substr(i, width) + eol;
    }
    return out + "-----END " + pem.label + "-----" + eol;
}
