// Every kind of key file the packager's own reader must refuse, one row each, with the fault kind and
// a word of the one-line reason: wrong or missing passphrases, damaged PEM, base64 and DER, other
// encryption methods (made by OpenSSL where it can make them, built by hand where it cannot), other
// algorithms and forms, and a public key where a private one is wanted or the reverse.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>

#include "openssl_keys.h"
#include "shell_command.h"
#include "tests/package/test_files.h"
#include "tools/pack/key_file/der_writer.h"
#include "tools/pack/key_file/encrypted_private_key_info.h"
#include "tools/pack/key_file/key_oids.h"
#include "tools/pack/key_file/rsa_der_parts.h"
#include "tools/pack/key_file/rsa_key_file.h"

namespace {

const char kPassphrase[] = "correct horse battery staple";

using Bytes = std::vector<uint8_t>;

Bytes Plain(const SecretBytes& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Concat(std::initializer_list<std::span<const uint8_t>> parts) {
    return Plain(Joined(parts));
}

// A PKCS#8 PrivateKeyInfo assembled from raw parts, any of which may be wrong on purpose.
Bytes Pkcs8(std::span<const uint8_t> version, std::span<const uint8_t> algorithm,
            std::span<const uint8_t> rsaKey, std::span<const uint8_t> after = {}) {
    return Plain(DerElement(kDerSequence, Concat({version, algorithm, DerOctetString(rsaKey), after})));
}

// A two-prime RSAPrivateKey of numbers, with number `replaced` (1 n, 2 e, ... 8 qinv) raw, and after
// appended inside.
Bytes RsaKey(const RsaKeyNumbers& numbers, int replaced = 0, std::span<const uint8_t> raw = {},
             std::span<const uint8_t> after = {}) {
    Bytes contents = Plain(DerSmallInteger(0));
    int index = 0;
    for (const std::vector<uint8_t>* value : {&numbers.n, &numbers.e, &numbers.d, &numbers.p, &numbers.q,
                                              &numbers.dp, &numbers.dq, &numbers.qinv}) {
        contents = Concat({contents, ++index == replaced ? std::span(raw) : DerUnsignedInteger(*value)});
    }
    return Plain(DerElement(kDerSequence, Concat({contents, after})));
}

std::string PrivatePem(const Bytes& der) {
    return OpenSslWritePem("PRIVATE KEY", der);
}

// An EncryptedPrivateKeyInfo with PBES2 built by hand: prf the raw PRF AlgorithmIdentifier (empty:
// absent), keyLength raw (empty: absent).
std::string HandMadeEncrypted(std::span<const uint8_t> prf, std::span<const uint8_t> keyLength) {
    const Bytes salt(16, 1);
    const Bytes iv(16, 2);
    const Bytes encrypted(64, 3);
    const Bytes kdfParameters = Plain(
        DerElement(kDerSequence, Concat({DerOctetString(salt), DerSmallInteger(2048), keyLength, prf})));
    const SecretBytes kdf = DerSequence({DerOid(kOidPbkdf2), kdfParameters});
    const SecretBytes cipher = DerSequence({DerOid(kOidAes256Cbc), DerOctetString(iv)});
    return OpenSslWritePem("ENCRYPTED PRIVATE KEY",
                           Plain(DerSequence({DerSequence({DerOid(kOidPbes2), DerSequence({kdf, cipher})}),
                                              DerOctetString(encrypted)})));
}

std::string Encrypted(const Pbes2Parameters& parameters) {
    return OpenSslWritePem("ENCRYPTED PRIVATE KEY", Plain(EncodeEncryptedPrivateKeyInfo(parameters)));
}

// The clear key DER zero-filled to whole blocks (so the last byte, 00, is no PKCS#7 padding) and
// encrypted by OpenSSL under the right passphrase.
std::string WrongPaddingUnderRightPassphrase(const Bytes& clearDer) {
    const Bytes salt(16, 4);
    const Bytes iv(16, 5);
    uint8_t key[32];
    PKCS5_PBKDF2_HMAC(kPassphrase, sizeof kPassphrase - 1, salt.data(), static_cast<int>(salt.size()), 2048,
                      EVP_sha256(), sizeof key, key);
    Bytes plain = clearDer;
    plain.resize((plain.size() / 16 + 1) * 16, 0);
    Bytes encrypted(plain.size());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv.data());
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, encrypted.data(), &written, plain.data(), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(context);
    return Encrypted({salt, 2048, iv, encrypted});
}

// text with its second base64 line 4 letters shorter and the third 4 longer.
std::string UnevenLines(const std::string& text) {
    const size_t secondEnd = text.find('\n', text.find('\n', text.find('\n') + 1) + 1);
    return text.substr(0, secondEnd - 4) + '\n' + text.substr(secondEnd - 4, 4) + text.substr(secondEnd + 1);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

struct Refusal {
    std::string what;
    std::string text;
    std::optional<std::string> passphrase;
    bool wantPublic; // read with ReadPublicKeyPem
    KeyFileFault fault;
    std::string mentions; // a part of the reason
};

std::vector<Refusal> Refusals(const ScratchFolder& scratch) {
    const OpenSslKey rsa = OpenSslRsaKey(2048);
    const OpenSslKey threePrimes = OpenSslRsaKey(2048, 3);
    const OpenSslKey ec = OpenSslEcKey();
    const RsaKeyNumbers n = OpenSslNumbers(rsa.get());
    const std::string clear = OpenSslPkcs8Pem(rsa.get());
    const Bytes clearDer = OpenSslReadPem(clear).der;
    const Bytes rsaAlgorithm = Plain(RsaAlgorithmIdentifier());
    const Bytes version0 = Plain(DerSmallInteger(0));
    const std::string publicPem = OpenSslPublicPem(rsa.get());
    const Bytes publicDer = OpenSslReadPem(publicPem).der;
    const Bytes rsaPublicKeyAndMore =
        Plain(DerSequence({DerUnsignedInteger(n.n), DerUnsignedInteger(n.e), DerSmallInteger(3)}));

    const std::filesystem::path clearFile = scratch.Path("clear.pem");
    std::ofstream(clearFile) << clear;
    const auto pkcs8Command = [&](const std::string& options) {
        return Shell("openssl pkcs8 -topk8 " + options + " -passout pass:'" + kPassphrase + "' -in " +
                     Quoted(clearFile));
    };
    // The first bytes of an outer long-form SEQUENCE header replaced by a longer one with a zero.
    Bytes paddedLength = {0x30, 0x83, 0x00};
    paddedLength.insert(paddedLength.end(), clearDer.begin() + 2, clearDer.end());
    Bytes indefinite = {0x30, 0x80};
    indefinite.insert(indefinite.end(), clearDer.begin() + 4, clearDer.end());
    indefinite.insert(indefinite.end(), {0x00, 0x00});
    const Bytes eLeadingZero = {kDerInteger, 0x04, 0x00, 0x01, 0x00, 0x01};
    const Bytes nUnsigned = Plain(DerElement(kDerInteger, n.n)); // top bit set: reads as negative
    const Bytes unusedBits = {kDerBitString, 0x02, 0x01, 0x80};
    const Bytes prfSha1 = {0x30, 0x0a, 0x06, 0x08, 0x2a, 0x86, 0x48,
                           0x86, 0xf7, 0x0d, 0x02, 0x07, 0x05, 0x00};
    const Bytes prfSha256 = Plain(DerSequence({DerOid(kOidHmacWithSha256), DerNull()}));
    const Bytes salt(16, 7);
    const Bytes iv(16, 8);
    const Bytes blocks(48, 9);

    using F = KeyFileFault;
    const std::optional<std::string> pass = kPassphrase;
    return {
        // Passphrases.
        {"wrong passphrase, OpenSSL's key", OpenSslPkcs8Pem(rsa.get(), EVP_aes_256_cbc(), kPassphrase),
         "wrong", false, F::kWrongPassphrase, "passphrase is wrong"},
        {"wrong passphrase, our key", PrivateKeyPem(n, kPassphrase), "wrong", false, F::kWrongPassphrase,
         "passphrase is wrong"},
        {"no passphrase for an encrypted key", OpenSslPkcs8Pem(rsa.get(), EVP_aes_256_cbc(), kPassphrase),
         std::nullopt, false, F::kNeedsPassphrase, "no passphrase"},
        {"PKCS#7 padding wrong under the right passphrase", WrongPaddingUnderRightPassphrase(clearDer), pass,
         false, F::kWrongPassphrase, "damaged"},
        // PEM and base64.
        {"not PEM: the DER bytes", std::string(clearDer.begin(), clearDer.end()), std::nullopt, false,
         F::kNotPem, "BEGIN"},
        {"not PEM: empty", "", std::nullopt, false, F::kNotPem, "BEGIN"},
        {"cut off in the middle", clear.substr(0, clear.size() / 2), std::nullopt, false, F::kDamaged,
         "END line"},
        {"base64 one letter short", std::string(clear).erase(clear.find("\n-----END") - 1, 1), std::nullopt,
         false, F::kDamaged, "base64"},
        {"base64 padding missing", "-----BEGIN PRIVATE KEY-----\nMAAAAA\n-----END PRIVATE KEY-----\n",
         std::nullopt, false, F::kDamaged, "base64"},
        {"base64 padding with spare bits set",
         "-----BEGIN PRIVATE KEY-----\nMAAAAB==\n-----END PRIVATE KEY-----\n", std::nullopt, false,
         F::kDamaged, "base64"},
        {"base64 '=' inside", "-----BEGIN PRIVATE KEY-----\nMA=AAA==\n-----END PRIVATE KEY-----\n",
         std::nullopt, false, F::kDamaged, "base64"},
        {"base64 lines of uneven length", UnevenLines(clear), std::nullopt, false, F::kDamaged, "lines"},
        {"base64 lines of 80 letters", Rewrapped(clear, 80, "\n"), std::nullopt, false, F::kDamaged, "lines"},
        {"header lines in a PKCS#8 block",
         Replaced(clear, "KEY-----\n", "KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-256-CBC,00\n\n"),
         std::nullopt, false, F::kDamaged, "lines"},
        {"END label differs", Replaced(clear, "END PRIVATE", "END PUBLIC"), std::nullopt, false, F::kDamaged,
         "END line"},
        {"text after END", clear + "more\n", std::nullopt, false, F::kDamaged, "follows"},
        // DER.
        {"length not in its shortest form",
         PrivatePem(Pkcs8(Bytes{0x02, 0x81, 0x01, 0x00}, rsaAlgorithm, RsaKey(n))), std::nullopt, false,
         F::kDamaged, "shortest form"},
        {"outer length with a leading zero byte", PrivatePem(paddedLength), std::nullopt, false, F::kDamaged,
         "shortest form"},
        {"indefinite length", PrivatePem(indefinite), std::nullopt, false, F::kDamaged, "indefinite"},
        {"INTEGER with a needless leading zero",
         PrivatePem(Pkcs8(version0, rsaAlgorithm, RsaKey(n, 2, eLeadingZero))), std::nullopt, false,
         F::kDamaged, "INTEGER is not in its shortest form"},
        {"negative modulus", PrivatePem(Pkcs8(version0, rsaAlgorithm, RsaKey(n, 1, nUnsigned))), std::nullopt,
         false, F::kDamaged, "negative"},
        {"a zero number", PrivatePem(Pkcs8(version0, rsaAlgorithm, RsaKey(n, 3, Plain(DerSmallInteger(0))))),
         std::nullopt, false, F::kDamaged, "zero"},
        {"a byte after the key", PrivatePem(Concat({clearDer, Bytes{0x00}})), std::nullopt, false,
         F::kDamaged, "follow"},
        {"an extra INTEGER in the RSA key",
         PrivatePem(Pkcs8(version0, rsaAlgorithm, RsaKey(n, 0, {}, Plain(DerSmallInteger(5))))), std::nullopt,
         false, F::kDamaged, "follow"},
        {"attributes after the key", PrivatePem(Pkcs8(version0, rsaAlgorithm, RsaKey(n), Bytes{0xa0, 0x00})),
         std::nullopt, false, F::kDamaged, "attributes"},
        {"rsaEncryption without NULL",
         PrivatePem(Pkcs8(version0, Plain(DerSequence({DerOid(kOidRsaEncryption)})), RsaKey(n))),
         std::nullopt, false, F::kDamaged, "NULL"},
        // RSA forms.
        {"PKCS#8 version 1", PrivatePem(Pkcs8(Plain(DerSmallInteger(1)), rsaAlgorithm, RsaKey(n))),
         std::nullopt, false, F::kUnsupportedForm, "version"},
        {"three primes (OpenSSL)", OpenSslPkcs8Pem(threePrimes.get()), std::nullopt, false,
         F::kUnsupportedForm, "multi-prime"},
        {"RSA PRIVATE KEY (OpenSSL, PKCS#1)", OpenSslTraditionalPem(rsa.get()), std::nullopt, false,
         F::kUnsupportedForm, "pkcs8 -topk8"},
        {"RSA PRIVATE KEY encrypted in its headers (OpenSSL)",
         OpenSslTraditionalPem(rsa.get(), EVP_aes_256_cbc(), kPassphrase), pass, false, F::kUnsupportedForm,
         "PKCS#1"},
        // Encryption methods.
        {"aes-128-cbc (OpenSSL)", OpenSslPkcs8Pem(rsa.get(), EVP_aes_128_cbc(), kPassphrase), pass, false,
         F::kUnsupportedEncryption, "2.16.840.1.101.3.4.1.2"},
        {"des-ede3-cbc (OpenSSL)", OpenSslPkcs8Pem(rsa.get(), EVP_des_ede3_cbc(), kPassphrase), pass, false,
         F::kUnsupportedEncryption, "1.2.840.113549.3.7"},
        {"PKCS#12 PBE with 3DES (OpenSSL)",
         OpenSslPkcs8PemWithScheme(rsa.get(), NID_pbe_WithSHA1And3_Key_TripleDES_CBC, kPassphrase), pass,
         false, F::kUnsupportedEncryption, "1.2.840.113549.1.12.1.3"},
        {"scrypt (openssl pkcs8 -scrypt)", pkcs8Command("-scrypt"), pass, false, F::kUnsupportedEncryption,
         "1.3.6.1.4.1.11591.4.11"},
        {"PBKDF2 with HMAC-SHA1, PRF absent (openssl pkcs8 -v2prf hmacWithSHA1)",
         pkcs8Command("-v2 aes-256-cbc -v2prf hmacWithSHA1"), pass, false, F::kUnsupportedEncryption,
         "HMAC-SHA1"},
        {"PBKDF2 with hmacWithSHA512 (openssl pkcs8)", pkcs8Command("-v2 aes-256-cbc -v2prf hmacWithSHA512"),
         pass, false, F::kUnsupportedEncryption, "1.2.840.113549.2.11"},
        {"PBKDF2 naming hmacWithSHA1", HandMadeEncrypted(prfSha1, {}), pass, false, F::kUnsupportedEncryption,
         "1.2.840.113549.2.7"},
        {"PBKDF2 key length 16", HandMadeEncrypted(prfSha256, DerSmallInteger(16)), pass, false, F::kDamaged,
         "key length"},
        {"iterations over the limit", Encrypted({salt, kPbkdf2IterationLimit + 1, iv, blocks}), pass, false,
         F::kUnsupportedEncryption, "10,000,000"},
        {"iterations far over the limit", Encrypted({salt, uint64_t{1} << 62, iv, blocks}), pass, false,
         F::kUnsupportedEncryption, "10,000,000"},
        {"zero iterations", Encrypted({salt, 0, iv, blocks}), pass, false, F::kDamaged, "zero"},
        {"an IV of 8 bytes", Encrypted({salt, 2048, std::span(iv).first(8), blocks}), pass, false,
         F::kDamaged, "IV"},
        {"encrypted part not whole blocks", Encrypted({salt, 2048, iv, std::span(blocks).first(17)}), pass,
         false, F::kDamaged, "blocks"},
        // Other algorithms and other contents.
        {"EC key (OpenSSL)", OpenSslPkcs8Pem(ec.get()), std::nullopt, false, F::kNotRsa, "1.2.840.10045.2.1"},
        {"EC key encrypted (OpenSSL), right passphrase",
         OpenSslPkcs8Pem(ec.get(), EVP_aes_256_cbc(), kPassphrase), pass, false, F::kNotRsa,
         "1.2.840.10045.2.1"},
        {"EC PRIVATE KEY (OpenSSL)", OpenSslTraditionalPem(ec.get()), std::nullopt, false, F::kNotRsa,
         "EC PRIVATE KEY"},
        {"public key where a private one is wanted", publicPem, std::nullopt, false, F::kOtherContent,
         "a public key"},
        {"a certificate", "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n", std::nullopt,
         false, F::kOtherContent, "CERTIFICATE"},
        {"clear private key where a public one is wanted", clear, std::nullopt, true, F::kOtherContent,
         "a private key"},
        {"encrypted private key where a public one is wanted",
         OpenSslPkcs8Pem(rsa.get(), EVP_aes_256_cbc(), kPassphrase), std::nullopt, true, F::kOtherContent,
         "a private key"},
        {"RSA PUBLIC KEY (OpenSSL, PKCS#1)", OpenSslRsaPublicKeyPem(rsa.get()), std::nullopt, true,
         F::kUnsupportedForm, "-RSAPublicKey_in"},
        {"EC public key (OpenSSL)", OpenSslPublicPem(ec.get()), std::nullopt, true, F::kNotRsa,
         "1.2.840.10045.2.1"},
        {"public key: bit string with unused bits",
         OpenSslWritePem("PUBLIC KEY", Plain(DerElement(kDerSequence, Concat({rsaAlgorithm, unusedBits})))),
         std::nullopt, true, F::kDamaged, "BIT STRING"},
        {"public key: a byte after it", OpenSslWritePem("PUBLIC KEY", Concat({publicDer, Bytes{0x00}})),
         std::nullopt, true, F::kDamaged, "follow"},
        {"public key: an extra INTEGER",
         OpenSslWritePem("PUBLIC KEY", Plain(DerSequence({rsaAlgorithm, DerBitString(rsaPublicKeyAndMore)}))),
         std::nullopt, true, F::kDamaged, "follow"},
    };
}

TEST(KeyFileRefusals, EachIsRefusedWithItsReason) {
    const ScratchFolder scratch;
    for (const Refusal& c : Refusals(scratch)) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.text, "(failed)") << "the openssl command could not make the key";
        const auto check = [&](const auto& read) {
            EXPECT_FALSE(read.key);
            EXPECT_EQ(read.fault, c.fault) << read.reason;
            EXPECT_NE(read.reason.find(c.mentions), std::string::npos) << read.reason;
        };
        if (c.wantPublic) {
            check(ReadPublicKeyPem(c.text));
        } else {
            check(ReadPrivateKeyPem(c.text, c.passphrase));
        }
    }
}

} // namespace
