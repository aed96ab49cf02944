#include "tools/pack/key_file/encrypted_private_key_info.h"

#include "tools/pack/key_file/aes256_cbc.h"
#include "tools/pack/key_file/der_writer.h"
#include "tools/pack/key_file/gcrypt_library.h"
#include "tools/pack/key_file/key_file_fault.h"
#include "tools/pack/key_file/key_oids.h"

namespace {

// Kept apart from RefuseDamaged: the file may be sound and only use another method.
[[noreturn]] void RefuseMethod(const std::string& found) {
    Refuse(KeyFileFault::kUnsupportedEncryption,
           "it is encrypted with a method the packager does not read (only PBES2 with PBKDF2-HMAC-SHA256 and "
           "AES-256-CBC): " +
               found);
}

// Reads an OID that must be expected; another is refused as a method the packager does not read.
void ReadMethod(DerReader& reader, std::span<const uint8_t> expected, const std::string& what) {
    // Only the OID is read; whatever parameters follow it are left in reader for the caller.
    const std::span<const uint8_t> oid = reader.Oid();
    if (!SameOid(oid, expected)) {
        RefuseMethod(what + " OID " + OidText(oid));
    }
}

// PBKDF2-params (RFC 8018, A.2): salt, iterationCount, keyLength OPTIONAL, prf DEFAULT hmacWithSHA1.
void ReadPbkdf2Parameters(DerReader& kdf, Pbes2Parameters& parameters) {
    if (!kdf.NextIs(kDerOctetString)) {
        RefuseMethod("its PBKDF2 salt comes from another source");
    }
    parameters.salt = kdf.OctetString();
    parameters.iterations = kdf.SmallInteger();
    if (parameters.iterations == 0) {
        RefuseDamaged("its PBKDF2 iteration count is zero");
    }
    if (parameters.iterations > kPbkdf2IterationLimit) {
        Refuse(KeyFileFault::kUnsupportedEncryption,
               "its key derivation asks for more PBKDF2 iterations than the packager's limit of 10,000,000");
    }
    if (kdf.NextIs(kDerInteger) && kdf.SmallInteger() != kAes256KeySize) {
        RefuseDamaged("its PBKDF2 key length is not AES-256's 32 bytes");
    }
    if (kdf.AtEnd()) {
        RefuseMethod("PBKDF2 with HMAC-SHA1");
    }
    DerReader prf = kdf.Sequence();
    ReadMethod(prf, kOidHmacWithSha256, "PBKDF2 with the function");
    if (!prf.AtEnd()) {
        prf.Null();
    }
    prf.End("the PBKDF2 function");
    kdf.End("the PBKDF2 parameters");
}

} // namespace

SecretBytes EncodeEncryptedPrivateKeyInfo(const Pbes2Parameters& parameters) {
    // The order must match what the decoder reads. The optional key length is not written.
    const SecretBytes kdf =
        DerSequence({DerOid(kOidPbkdf2),
                     DerSequence({DerOctetString(parameters.salt), DerSmallInteger(parameters.iterations),
                                  DerSequence({DerOid(kOidHmacWithSha256), DerNull()})})});
    const SecretBytes cipher = DerSequence({DerOid(kOidAes256Cbc), DerOctetString(parameters.iv)});
    return DerSequence(
        {DerSequence({DerOid(kOidPbes2), DerSequence({kdf, cipher})}), DerOctetString(parameters.encrypted)});
}

Pbes2Parameters DecodeEncryptedPrivateKeyInfo(std::span<const uint8_t> der) {
    DerReader info = DerReader::WholeSequence(der, "the encrypted key");
    DerReader algorithm = info.Sequence();
    Pbes2Parameters parameters;
    parameters.encrypted = info.OctetString();
    // The outer layer is checked to its end first, so a cut-off file is reported as damaged and
    // not as using an unknown method.
    info.End("the encrypted key");

    ReadMethod(algorithm, kOidPbes2, "the scheme");
    DerReader pbes2 = algorithm.Sequence();
    algorithm.End("the encryption method");

    // PBES2-params (A.4): keyDerivationFunc, encryptionScheme.
    DerReader kdf = pbes2.Sequence();
    DerReader cipher = pbes2.Sequence();
    pbes2.End("the PBES2 parameters");
    ReadMethod(kdf, kOidPbkdf2, "the key derivation");
    DerReader kdfParameters = kdf.Sequence();
    kdf.End("the key derivation");
    ReadMethod(cipher, kOidAes256Cbc, "the cipher");
    ReadPbkdf2Parameters(kdfParameters, parameters);
    parameters.iv = cipher.OctetString();
    cipher.End("the cipher");
    // DecryptAes256Cbc gets the IV as a bare pointer and reads 16 bytes from it, so the length has
    // to be settled here.
    if (parameters.iv.size() != kAesBlock) {
        RefuseDamaged("its AES-256-CBC IV is not 16 bytes");
    }
    // With this settled, DecryptAes256Cbc can fail only on the padding, which
    // DecryptPrivateKeyInfo reports as a wrong passphrase.
    if (parameters.encrypted.empty() || parameters.encrypted.size() % kAesBlock != 0) {
        RefuseDamaged("its encrypted part is not whole AES blocks");
    }
    return parameters;
}

SecretBytes EncryptPrivateKeyInfo(std::span<const uint8_t> privateKeyInfo, const std::string& passphrase,
                                  uint64_t iterations) {
    uint8_t salt[kPbkdf2SaltSize];
    uint8_t iv[kAesBlock];
    FillRandomBytes(salt, sizeof salt);
    FillRandomBytes(iv, sizeof iv);
    uint8_t key[kAes256KeySize];
    Pbkdf2HmacSha256(passphrase, salt, iterations, key, sizeof key);
    const SecretBytes encrypted = EncryptAes256Cbc(key, iv, privateKeyInfo);
    ZeroSecret(key, sizeof key);
    return EncodeEncryptedPrivateKeyInfo({salt, iterations, iv, encrypted});
}

SecretBytes DecryptPrivateKeyInfo(const Pbes2Parameters& parameters, const std::string& passphrase) {
    uint8_t key[kAes256KeySize];
    Pbkdf2HmacSha256(passphrase, parameters.salt, parameters.iterations, key, sizeof key);
    std::optional<SecretBytes> plain = DecryptAes256Cbc(key, parameters.iv.data(), parameters.encrypted);
    ZeroSecret(key, sizeof key);
    if (!plain) {
        Refuse(KeyFileFault::kWrongPassphrase, kWrongPassphraseReason);
    }
    return std::move(*plain);
}
