/*
 * Makes, reads, writes and uses RSA keys through OpenSSL's EVP interface. A PrivateKey owns a
 * PrivateKeyState, which in turn owns the EVP_PKEY; Own wraps what OpenSSL returns, and the
 * deleter frees both. Key texts pass through memory BIOs, and every read supplies GivenPassphrase
 * as callback so that OpenSSL's own prompt is not used. Failures to generate, write or use a key
 * throw PackError, while an unreadable key text gives an empty result.
 */
#include "tools/pack/rsa_backend.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"

struct PrivateKeyState {
    EVP_PKEY* key;
};

void PrivateKeyDeleter::operator()(PrivateKeyState* key) const {
    EVP_PKEY_free(key->key);
    delete key;
}

namespace {

// OpenSSL's objects, each freed by its own function.
template <auto Free> struct Freeing {
    template <typename T> void operator()(T* object) const { Free(object); }
};
using BigNum = std::unique_ptr<BIGNUM, Freeing<BN_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freeing<EVP_PKEY_CTX_free>>;
using Bio = std::unique_ptr<BIO, Freeing<BIO_free>>;
using EvpKey = std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY_free>>;

// Null becomes an empty PrivateKey, so callers can wrap a failed result first and test it
// afterwards.
PrivateKey Own(EVP_PKEY* key) {
    return key != nullptr ? PrivateKey(new PrivateKeyState{key}) : PrivateKey();
}

std::vector<uint8_t> KeyNumber(const EVP_PKEY* key, const char* name) {
    // Starts null so that OpenSSL allocates the number; the caller then owns it, hence the BigNum
    // below.
    BIGNUM* value = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &value)) {
        throw PackError(std::string("cannot read the RSA parameter ") + name);
    }
    const BigNum owned(value);
    // BN_num_bytes counts no leading zero bytes: 65537 takes three, 01 00 01.
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, bytes.data());
    return bytes;
}

// The numbers of an RSA key; empty ones for a key of another kind, which the shape check refuses.
PublicNumbers RsaNumbers(const EVP_PKEY* key) {
    // Without this, KeyNumber would throw over a missing parameter for, say, an elliptic-curve
    // key. Empty numbers instead count as 0 bits in CheckedPublicKey, which reports that the key
    // is not an 8192-bit RSA key.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        return {};
    }
    return PublicNumbers{KeyNumber(key, OSSL_PKEY_PARAM_RSA_N), KeyNumber(key, OSSL_PKEY_PARAM_RSA_E)};
}

// Called by OpenSSL while it searches for primes; 0 stops the generation.
int KeygenStep(EVP_PKEY_CTX* context) {
    static_cast<Progress*>(EVP_PKEY_CTX_get_app_data(context))->Advance(0);
    // Stopping makes EVP_PKEY_keygen fail; GenerateRsaKey then turns the pending interruption into
    // its own exception.
    return PendingInterrupt() != 0 ? 0 : 1;
}

template <typename Write> std::string PemText(Write write) {
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || !write(bio.get())) {
        throw PackError("cannot write the key in PEM");
    }
    char* data = nullptr;
    // data points into the BIO's own memory, so the text is copied out before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

// The BIO reads straight from text without copying it: text must outlive the BIO, so never pass a
// temporary.
Bio ReadingBio(const std::string& text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// The passphrase OpenSSL asks for: the one given, or none (-1): nothing is ever asked from here.
int GivenPassphrase(char* buffer, int size, int /*rwflag*/, void* given) {
    const auto* passphrase = static_cast<const std::optional<std::string>*>(given);
    // A passphrase that does not fit is refused, not cut short. The length is returned because the
    // buffer gets no terminating zero.
    if (!*passphrase || (*passphrase)->size() > static_cast<size_t>(size)) {
        return -1;
    }
    std::copy((*passphrase)->begin(), (*passphrase)->end(), buffer);
    return static_cast<int>((*passphrase)->size());
}

} // namespace

PrivateKey GenerateRsaKey(Progress& progress) {
    const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* generated = nullptr;
    const BigNum exponent(BN_new());
    // The EVP calls may return negative values on failure, which a plain ! would take for success,
    // hence <= 0. The set1 call copies the exponent, so context and exponent are freed
    // independently.
    if (!context || !exponent || !BN_set_word(exponent.get(), RSA_F4) ||
        EVP_PKEY_keygen_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kRsaBits) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) <= 0) {
        throw PackError("RSA key generation failed");
    }
    EVP_PKEY_CTX_set_app_data(context.get(), &progress);
    EVP_PKEY_CTX_set_cb(context.get(), KeygenStep);
    const bool made = EVP_PKEY_keygen(context.get(), &generated) > 0;
    // Owned before anything below can throw. The interruption is checked before made, since an
    // interrupted search also reports failure and would otherwise be shown as a failed generation.
    PrivateKey key = Own(generated);
    ThrowIfInterrupted();
    if (!made) {
        throw PackError("RSA key generation failed");
    }
    return key;
}

std::string PrivateKeyText(const PrivateKey& key, const std::optional<std::string>& passphrase) {
    return PemText([&](BIO* bio) {
        if (passphrase) {
            // The passphrase is passed directly, so no callback is needed. The block is labelled
            // ENCRYPTED PRIVATE KEY, which PemKeyKindOf recognises when the file is loaded again.
            return PEM_write_bio_PKCS8PrivateKey(bio, key->key, EVP_aes_256_cbc(), passphrase->data(),
                                                 static_cast<int>(passphrase->size()), nullptr, nullptr) == 1;
        }
        return PEM_write_bio_PrivateKey(bio, key->key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

std::string PublicKeyText(const PrivateKey& key) {
    return PemText([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key->key) == 1; });
}

PrivateKey ParsePrivateKey(const std::string& text, const std::optional<std::string>& passphrase,
                           std::string& reason) {
    const Bio bio = ReadingBio(text);
    // The const_cast only fits the callback's void* parameter; GivenPassphrase just reads through
    // it. With no passphrase it answers -1, so an encrypted key fails to load and the result is
    // empty.
    PrivateKey key = Own(PEM_read_bio_PrivateKey(bio.get(), nullptr, GivenPassphrase,
                                                 const_cast<std::optional<std::string>*>(&passphrase)));
    ERR_clear_error();
    reason.clear(); // OpenSSL does not say whether the passphrase or the file was wrong
    return key;
}

std::optional<PublicNumbers> ParsePublicKey(const std::string& text) {
    const Bio bio = ReadingBio(text);
    const std::optional<std::string> none;
    const EvpKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, GivenPassphrase,
                                         const_cast<std::optional<std::string>*>(&none)));
    ERR_clear_error();
    if (!key) {
        return std::nullopt;
    }
    // A key of another algorithm gives empty numbers, not nullopt, so the caller can tell it from
    // a text with no public key.
    return RsaNumbers(key.get());
}

PublicNumbers PublicNumbersOf(const PrivateKey& key) {
    return RsaNumbers(key->key);
}

// Raises the number in to the private exponent, without padding. Both in and out are kRsaBits / 8
// bytes, 1024 for 8192 bits, and in must be numerically below the modulus, or OpenSSL refuses it
// and this throws.
void PrivateRsa(const PrivateKey& key, const uint8_t* in, uint8_t* out) {
    const size_t size = kRsaBits / 8;
    const KeyContext context(EVP_PKEY_CTX_new(key->key, nullptr));
    // Holds the room in out on entry and the length written on return.
    size_t written = size;
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) <= 0 ||
        EVP_PKEY_decrypt(context.get(), out, &written, in, size) <= 0 || written != size) {
        throw PackError("the RSA private operation failed");
    }
}
