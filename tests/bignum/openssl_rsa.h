/*
 * Loads an RSA public key from a PEM file, keeps one unpadded encryption context for it, and
 * copies its modulus and exponent out so that another implementation can be run on the same
 * numbers. The constructor does all the setup and throws if a step fails; Public then reuses the
 * context for each block. The object owns both the key and the context, so copying is deleted: two
 * copies would free the same pointers. Blocks, results and modulusBytes are all 1024 big-endian
 * bytes.
 */
#pragma once
// OpenSSL's raw RSA public operation (no padding) on the committed 8192-bit test key, used as the
// reference for RsaPublic. Shared by the test and the benchmark.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bignum/bignum.h"

class OpenSslRsaKey {
  public:
    explicit OpenSslRsaKey(const std::string& pemPath) {
        FILE* const file = std::fopen(pemPath.c_str(), "rb");
        if (file == nullptr) {
            throw std::runtime_error("cannot open " + pemPath);
        }
        key_ = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        ctx_ = key_ != nullptr ? EVP_PKEY_CTX_new(key_, nullptr) : nullptr;
        if (ctx_ == nullptr || EVP_PKEY_encrypt_init(ctx_) <= 0 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx_, RSA_NO_PADDING) <= 0) {
            throw std::runtime_error("cannot set up the RSA key in " + pemPath);
        }
        BIGNUM* n = nullptr;
        BIGNUM* e = nullptr;
        // OpenSSL allocates n and e because both start null, hence the BN_free calls below. A
        // length of exactly 1024 bytes also means that modulusBytes[0] is non-zero, so a caller
        // can use it as a divisor.
        if (EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n) != 1 ||
            EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &e) != 1 || BN_num_bytes(n) != 1024) {
            throw std::runtime_error("not an 8192-bit RSA key: " + pemPath);
        }
        BN_bn2binpad(n, modulusBytes.data(), static_cast<int>(modulusBytes.size()));
        exponentWord = BN_get_word(e);
        BN_free(n);
        BN_free(e);
    }
    OpenSslRsaKey(const OpenSslRsaKey&) = delete;
    OpenSslRsaKey& operator=(const OpenSslRsaKey&) = delete;
    ~OpenSslRsaKey() {
        EVP_PKEY_CTX_free(ctx_);
        EVP_PKEY_free(key_);
    }

    // block^e mod n; the block must be below the modulus.
    std::vector<uint8_t> Public(const uint8_t* block) const {
        std::vector<uint8_t> out(1024);
        size_t outLength = out.size();
        // Without padding the input must be as long as the modulus. outLength passes in the
        // capacity and comes back as the bytes written; a small result still fills 1024 bytes with
        // leading zeros.
        if (EVP_PKEY_encrypt(ctx_, out.data(), &outLength, block, 1024) <= 0 || outLength != 1024) {
            throw std::runtime_error("OpenSSL RSA public operation failed");
        }
        return out;
    }

    void LoadModulus(CBigNum& m) const { m.LoadBigEndian(modulusBytes.data()); }

    std::array<uint8_t, 1024> modulusBytes{};
    unsigned long exponentWord = 0;

  private:
    EVP_PKEY* key_ = nullptr;
    EVP_PKEY_CTX* ctx_ = nullptr;
};
