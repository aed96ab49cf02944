// The packager's own key-file code and OpenSSL's, keys passing both ways: OpenSSL's files (library and
// command, clear and encrypted) read with the numbers OpenSSL has; ours read by OpenSSL's library and
// passing `openssl pkey -check`; the clear forms byte for byte as OpenSSL writes them; the development
// key; and the variations of PEM layout that the reader takes.
#include <gtest/gtest.h>

#include <fstream>

#include "openssl_keys.h"
#include "shell_command.h"
#include "tests/package/test_files.h"
#include "tools/pack/key_file/encrypted_private_key_info.h"
#include "tools/pack/key_file/pem_block.h"
#include "tools/pack/key_file/rsa_key_file.h"

namespace {

const char kPassphrase[] = "correct horse battery staple";

const EVP_PKEY* SharedKey() {
    static const OpenSslKey key = OpenSslRsaKey(2048);
    return key.get();
}

void ExpectSameNumbers(const RsaKeyNumbers& read, const RsaKeyNumbers& expected) {
    EXPECT_EQ(read.n, expected.n);
    EXPECT_EQ(read.e, expected.e);
    EXPECT_EQ(read.d, expected.d);
    EXPECT_EQ(read.p, expected.p);
    EXPECT_EQ(read.q, expected.q);
    EXPECT_EQ(read.dp, expected.dp);
    EXPECT_EQ(read.dq, expected.dq);
    EXPECT_EQ(read.qinv, expected.qinv);
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(KeyFileOpenSsl, OpenSslKeysReadWithItsNumbers) {
    const ScratchFolder scratch;
    // A key of the openssl command's own, encrypted by it the way the README tells publishers to.
    const std::filesystem::path made = scratch.Path("made.pem");
    const std::filesystem::path sealed = scratch.Path("sealed.pem");
    ASSERT_NE(
        Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + Quoted(made) +
              " 2>/dev/null && openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256 -passout pass:'" +
              kPassphrase + "' -in " + Quoted(made) + " -out " + Quoted(sealed)),
        "(failed)");
    const OpenSslKey commandKey = OpenSslReadPrivate(FileText(made), "");
    ASSERT_TRUE(commandKey);

    const EVP_PKEY* key = SharedKey();
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> passphrase;
        const EVP_PKEY* expected;
    } cases[] = {
        {"library, clear", OpenSslPkcs8Pem(key), std::nullopt, key},
        {"library, clear, a passphrase given anyway", OpenSslPkcs8Pem(key), kPassphrase, key},
        {"library, aes-256-cbc", OpenSslPkcs8Pem(key, EVP_aes_256_cbc(), kPassphrase), kPassphrase, key},
        {"library, aes-256-cbc, empty passphrase", OpenSslPkcs8Pem(key, EVP_aes_256_cbc(), ""), "", key},
        {"command, clear", FileText(made), std::nullopt, commandKey.get()},
        {"command, pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256", FileText(sealed), kPassphrase,
         commandKey.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyFileRead<RsaKeyNumbers> read = ReadPrivateKeyPem(c.text, c.passphrase);
        ASSERT_TRUE(read.key) << read.reason;
        EXPECT_EQ(read.fault, KeyFileFault::kNone);
        EXPECT_EQ(read.reason, "");
        ExpectSameNumbers(*read.key, OpenSslNumbers(c.expected));
    }
    const KeyFileRead<RsaPublicNumbers> pub = ReadPublicKeyPem(OpenSslPublicPem(key));
    ASSERT_TRUE(pub.key) << pub.reason;
    EXPECT_EQ(pub.key->n, OpenSslPublicNumbers(key).n);
    EXPECT_EQ(pub.key->e, OpenSslPublicNumbers(key).e);
}

// DER has one encoding per value and both write 64-character lines: the clear texts are OpenSSL's.
TEST(KeyFileOpenSsl, ClearTextsAreOpenSslsByteForByte) {
    const EVP_PKEY* key = SharedKey();
    const RsaKeyNumbers numbers = OpenSslNumbers(key);
    EXPECT_EQ(PrivateKeyPem(numbers, std::nullopt), OpenSslPkcs8Pem(key));
    EXPECT_EQ(PublicKeyPem(numbers.n, numbers.e), OpenSslPublicPem(key));
    // Leading zero bytes in the numbers given change nothing.
    RsaKeyNumbers padded = numbers;
    padded.e.insert(padded.e.begin(), 3, 0);
    padded.qinv.insert(padded.qinv.begin(), 0);
    EXPECT_EQ(PrivateKeyPem(padded, std::nullopt), OpenSslPkcs8Pem(key));
}

TEST(KeyFileOpenSsl, OurKeysReadByOpenSsl) {
    const ScratchFolder scratch;
    const EVP_PKEY* key = SharedKey();
    const RsaKeyNumbers numbers = OpenSslNumbers(key);
    const std::string encrypted = PrivateKeyPem(numbers, kPassphrase);
    ASSERT_TRUE(encrypted.starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));
    const struct {
        const char* what;
        std::string text;
        std::string passphrase;
    } cases[] = {
        {"clear", PrivateKeyPem(numbers, std::nullopt), ""},
        {"encrypted", encrypted, kPassphrase},
        {"encrypted, empty passphrase", PrivateKeyPem(numbers, ""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OpenSslKey read = OpenSslReadPrivate(c.text, c.passphrase);
        ASSERT_TRUE(read);
        EXPECT_TRUE(OpenSslChecks(read.get()));
        ExpectSameNumbers(OpenSslNumbers(read.get()), numbers);
        const std::filesystem::path file = scratch.Path("key.pem");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_NE(Shell("openssl pkey -check -noout -passin pass:'" + c.passphrase + "' -in " + Quoted(file) +
                        " 2>&1"),
                  "(failed)");
        // And back through ours.
        const KeyFileRead<RsaKeyNumbers> again = ReadPrivateKeyPem(c.text, c.passphrase);
        ASSERT_TRUE(again.key) << again.reason;
        ExpectSameNumbers(*again.key, numbers);
    }

    const std::string pub = PublicKeyPem(numbers.n, numbers.e);
    const OpenSslKey readPub = OpenSslReadPublic(pub);
    ASSERT_TRUE(readPub);
    EXPECT_EQ(OpenSslPublicNumbers(readPub.get()).n, numbers.n);
    const std::filesystem::path pubFile = scratch.Path("key.pub.pem");
    std::ofstream(pubFile, std::ios::binary) << pub;
    EXPECT_NE(Shell("openssl pkey -pubin -noout -in " + Quoted(pubFile) + " 2>&1"), "(failed)");
}

// The wrong passphrase is refused by both, for a key of either's writing.
TEST(KeyFileOpenSsl, WrongPassphraseRefusedByBoth) {
    const EVP_PKEY* key = SharedKey();
    for (const std::string& text : {PrivateKeyPem(OpenSslNumbers(key), kPassphrase),
                                    OpenSslPkcs8Pem(key, EVP_aes_256_cbc(), kPassphrase)}) {
        SCOPED_TRACE(text.substr(0, 100));
        for (const std::string wrong :
             {"correct horse battery stapler", "", "Correct horse battery staple"}) {
            EXPECT_FALSE(OpenSslReadPrivate(text, wrong)) << wrong;
            const KeyFileRead<RsaKeyNumbers> read = ReadPrivateKeyPem(text, wrong);
            EXPECT_FALSE(read.key) << wrong;
            EXPECT_EQ(read.fault, KeyFileFault::kWrongPassphrase) << read.reason;
        }
    }
}

// What we write: PBES2 with our count, a fresh 16-byte salt and IV each time, as OpenSSL's parser
// sees it too (`openssl asn1parse`; 600,000 is 0x0927C0).
TEST(KeyFileOpenSsl, EncryptedKeysCarryOurCountAndFreshSaltAndIv) {
    const RsaKeyNumbers numbers = OpenSslNumbers(SharedKey());
    const std::string first = PrivateKeyPem(numbers, kPassphrase);
    const std::string second = PrivateKeyPem(numbers, kPassphrase);
    EXPECT_NE(first, second);
    std::vector<Pbes2Parameters> parameters;
    std::vector<SecretBytes> ders;
    for (const std::string& text : {first, second}) {
        const std::optional<PemBlock> block = FindPemBlock(text);
        ASSERT_TRUE(block);
        ders.push_back(DecodePemBlock(*block));
    }
    for (const SecretBytes& der : ders) {
        parameters.push_back(DecodeEncryptedPrivateKeyInfo(der));
        EXPECT_EQ(parameters.back().iterations, kPbkdf2Iterations);
        EXPECT_EQ(parameters.back().salt.size(), 16u);
    }
    EXPECT_FALSE(std::ranges::equal(parameters[0].salt, parameters[1].salt));
    EXPECT_FALSE(std::ranges::equal(parameters[0].iv, parameters[1].iv));

    const ScratchFolder scratch;
    const std::filesystem::path file = scratch.Path("key.pem");
    std::ofstream(file, std::ios::binary) << first;
    const std::string parsed = Shell("openssl asn1parse -in " + Quoted(file));
    for (const char* expected : {":PBES2", ":PBKDF2", ":hmacWithSHA256", ":aes-256-cbc", ":0927C0"}) {
        EXPECT_NE(parsed.find(expected), std::string::npos) << expected << " in\n" << parsed;
    }
}

TEST(KeyFileOpenSsl, DevelopmentKeyReads) {
    const OpenSslKey expected = OpenSslReadPrivate(FileText(TEST_PRIVATE_KEY), "");
    ASSERT_TRUE(expected);
    const KeyFileRead<RsaKeyNumbers> read = ReadPrivateKeyPem(FileText(TEST_PRIVATE_KEY), std::nullopt);
    ASSERT_TRUE(read.key) << read.reason;
    EXPECT_EQ(read.key->n.size(), 1024u);
    ExpectSameNumbers(*read.key, OpenSslNumbers(expected.get()));
    const KeyFileRead<RsaPublicNumbers> pub = ReadPublicKeyPem(FileText(TEST_PUBLIC_KEY));
    ASSERT_TRUE(pub.key) << pub.reason;
    EXPECT_EQ(pub.key->n, read.key->n);
    EXPECT_EQ(pub.key->e, read.key->e);
}

// The layouts other writers use, and notes before the block, all read as the same key.
TEST(KeyFileOpenSsl, PemLayoutsThatRead) {
    const EVP_PKEY* key = SharedKey();
    const std::string clear = OpenSslPkcs8Pem(key);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"CRLF line ends", Rewrapped(clear, 64, "\r\n")},
        {"76-letter lines", Rewrapped(clear, 76, "\n")},
        {"4-letter lines", Rewrapped(clear, 4, "\n")},
        {"no line end after END", clear.substr(0, clear.size() - 1)},
        {"blank lines after END", clear + "\n\r\n"},
        {"notes before BEGIN",
         "Bag Attributes\n    localKeyID: 01 02\nKey Attributes: <No Attributes>\n" + clear},
    };
    const RsaKeyNumbers expected = OpenSslNumbers(key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyFileRead<RsaKeyNumbers> read = ReadPrivateKeyPem(c.text, std::nullopt);
        ASSERT_TRUE(read.key) << read.reason;
        ExpectSameNumbers(*read.key, expected);
    }
}

} // namespace
