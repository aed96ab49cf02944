// The building blocks of the packager's own key-file code: PBKDF2-HMAC-SHA256 on published vectors;
// CBC with PKCS#7 padding and base64 against OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "tests/package/test_files.h"
#include "tools/pack/key_file/aes256_cbc.h"
#include "tools/pack/key_file/base64.h"

namespace {

std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// RFC 7914, section 11 (the first two), and the PBKDF2-HMAC-SHA256 vectors widely published beside
// RFC 6070's SHA-1 ones (same passwords, salts and counts).
const struct {
    std::string password;
    std::string salt;
    uint64_t iterations;
    const char* keyHex;
} kPbkdf2Vectors[] = {
    {"passwd", "salt", 1,
     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b84"
     "5b1"
     "e30bd509112041d3a19783"},
    {"Password", "NaCl", 80000,
     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bd"
     "ebb"
     "a1d078478f62b397f33c8d"},
    {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
    {"password", "salt", 2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
    {"password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "89b69d0516f829893c696226650a8687"},
};

TEST(KeyFilePrimitives, Pbkdf2HmacSha256Vectors) {
    for (const auto& vector : kPbkdf2Vectors) {
        const std::vector<uint8_t> expected = Hex(vector.keyHex);
        SCOPED_TRACE(std::string("key ") + vector.keyHex);
        std::vector<uint8_t> key(expected.size());
        Pbkdf2HmacSha256(vector.password, Bytes(vector.salt), vector.iterations, key.data(), key.size());
        EXPECT_EQ(key, expected);
    }
}

// OpenSSL's aes-256-cbc; padding as OpenSSL pads (PKCS#7) unless pad is false.
std::vector<uint8_t> OpenSslCbc(bool encrypt, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                const std::vector<uint8_t>& in, bool pad = true) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(in.size() + 32);
    int written = 0;
    int last = 0;
    const bool ok =
        EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, pad ? 1 : 0) == 1 &&
        EVP_CipherUpdate(context, out.data(), &written, in.data(), static_cast<int>(in.size())) == 1 &&
        EVP_CipherFinal_ex(context, out.data() + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    EXPECT_TRUE(ok) << "OpenSSL's aes-256-cbc failed";
    out.resize(static_cast<size_t>(written + last));
    return out;
}

TEST(KeyFilePrimitives, Aes256CbcAgreesWithOpenSsl) {
    const std::vector<uint8_t> key = RandomBytes(32, 1);
    const std::vector<uint8_t> iv = RandomBytes(16, 2);
    for (const size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 100, 1217, 4801}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        const std::vector<uint8_t> plain = RandomBytes(length, static_cast<uint32_t>(length));
        const std::vector<uint8_t> expected = OpenSslCbc(true, key, iv, plain);
        const SecretBytes encrypted = EncryptAes256Cbc(key.data(), iv.data(), plain);
        EXPECT_EQ(std::vector<uint8_t>(encrypted.begin(), encrypted.end()), expected);
        const std::optional<SecretBytes> decrypted = DecryptAes256Cbc(key.data(), iv.data(), expected);
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(std::vector<uint8_t>(decrypted->begin(), decrypted->end()), plain);
    }
}

// Every way the last block can end that is not PKCS#7 padding is refused; a wrong length too.
TEST(KeyFilePrimitives, Aes256CbcRefusesAnythingButExactPadding) {
    const std::vector<uint8_t> key = RandomBytes(32, 3);
    const std::vector<uint8_t> iv = RandomBytes(16, 4);
    const struct {
        const char* what;
        std::vector<uint8_t> lastBlockEnd; // the last bytes of a 32-byte plain text, encrypted unpadded
        bool accepted;
    } cases[] = {
        {"one byte 01", {0x01}, true},
        {"a whole block of 10", std::vector<uint8_t>(16, 0x10), true},
        {"three 03", {0x03, 0x03, 0x03}, true},
        {"last byte 00", {0x00}, false},
        {"last byte 11, past a block", {0x11}, false},
        {"last byte ff", {0xff}, false},
        {"02 after a byte that is not 02", {0x07, 0x02}, false},
        {"03 03 after 02", {0x02, 0x03, 0x03}, false},
        {"a block of 10 with one 00",
         {0x00, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> plain = RandomBytes(32, 5);
        std::copy(c.lastBlockEnd.begin(), c.lastBlockEnd.end(),
                  plain.end() - static_cast<ptrdiff_t>(c.lastBlockEnd.size()));
        const std::optional<SecretBytes> decrypted =
            DecryptAes256Cbc(key.data(), iv.data(), OpenSslCbc(true, key, iv, plain, false));
        EXPECT_EQ(decrypted.has_value(), c.accepted);
        if (decrypted) {
            EXPECT_EQ(std::vector<uint8_t>(decrypted->begin(), decrypted->end()),
                      std::vector<uint8_t>(plain.begin(), plain.end() - plain.back()));
        }
    }
    const std::vector<uint8_t> whole = OpenSslCbc(true, key, iv, RandomBytes(40, 6));
    for (const size_t length : {size_t{0}, size_t{15}, size_t{17}, whole.size() - 1}) {
        EXPECT_FALSE(DecryptAes256Cbc(key.data(), iv.data(), std::span(whole.data(), length)))
            << length << " bytes";
    }
}

// Every length of 0..99 bytes (all three endings of the last group) against OpenSSL's encoder, and back.
TEST(KeyFilePrimitives, Base64AgreesWithOpenSsl) {
    for (size_t length = 0; length < 100; ++length) {
        const std::vector<uint8_t> bytes = RandomBytes(length, static_cast<uint32_t>(length));
        std::string expected(4 * ((length + 2) / 3) + 1, '\0');
        expected.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                                            bytes.data(), static_cast<int>(length))));
        std::string text;
        AppendBase64(bytes, text);
        EXPECT_EQ(text, expected) << length << " bytes";
        const std::optional<SecretBytes> decoded = DecodeBase64(text);
        EXPECT_EQ(decoded.has_value(), length > 0) << length << " bytes";
        if (decoded) {
            EXPECT_EQ(std::vector<uint8_t>(decoded->begin(), decoded->end()), bytes) << length << " bytes";
        }
    }
}

} // namespace
