#include "tools/pack/key_file/aes256_cbc.h"

#include <gcrypt.h>

#include <algorithm>
#include <stdexcept>

#include "tools/pack/key_file/gcrypt_library.h"

namespace {

// A libgcrypt AES-256-CBC context under key and iv, closed (and its key schedule wiped) with it.
class CbcCipher {
  public:
    CbcCipher(const uint8_t* key, const uint8_t* iv) {
        StartGcrypt();
        if (gcry_cipher_open(&handle, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC, 0) != 0 ||
            gcry_cipher_setkey(handle, key, kAes256KeySize) != 0 ||
            gcry_cipher_setiv(handle, iv, kAesBlock) != 0) {
            gcry_cipher_close(handle);
            throw std::runtime_error("libgcrypt cannot start AES-256-CBC");
        }
    }
    ~CbcCipher() { gcry_cipher_close(handle); }
    CbcCipher(const CbcCipher&) = delete;
    CbcCipher& operator=(const CbcCipher&) = delete;

    // In place; data.size() is a multiple of the block.
    void Run(bool encrypt, SecretBytes& data) {
        const gcry_error_t done = encrypt ? gcry_cipher_encrypt(handle, data.data(), data.size(), nullptr, 0)
                                          : gcry_cipher_decrypt(handle, data.data(), data.size(), nullptr, 0);
        if (done != 0) {
            throw std::runtime_error("libgcrypt's AES-256-CBC failed");
        }
    }

  private:
    gcry_cipher_hd_t handle = nullptr;
};

} // namespace

void Pbkdf2HmacSha256(const std::string& passphrase, std::span<const uint8_t> salt, uint64_t iterations,
                      uint8_t* key, size_t keyLength) {
    StartGcrypt();
    if (gcry_kdf_derive(passphrase.data(), passphrase.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA256, salt.data(),
                        salt.size(), static_cast<unsigned long>(iterations), keyLength, key) != 0) {
        throw std::runtime_error("libgcrypt's PBKDF2 failed");
    }
}

SecretBytes EncryptAes256Cbc(const uint8_t* key, const uint8_t* iv, std::span<const uint8_t> plain) {
    const size_t pad = kAesBlock - plain.size() % kAesBlock;
    SecretBytes data(plain.size() + pad, static_cast<uint8_t>(pad));
    std::copy(plain.begin(), plain.end(), data.begin());
    CbcCipher(key, iv).Run(true, data);
    return data;
}

std::optional<SecretBytes> DecryptAes256Cbc(const uint8_t* key, const uint8_t* iv,
                                            std::span<const uint8_t> encrypted) {
    if (encrypted.empty() || encrypted.size() % kAesBlock != 0) {
        return std::nullopt;
    }
    SecretBytes plain(encrypted.begin(), encrypted.end());
    CbcCipher(key, iv).Run(false, plain);
    const uint8_t pad = plain.back();
    if (pad == 0 || pad > kAesBlock ||
        !std::all_of(plain.end() - pad, plain.end(), [pad](uint8_t byte) { return byte == pad; })) {
        return std::nullopt;
    }
    plain.resize(plain.size() - pad);
    return plain;
}
