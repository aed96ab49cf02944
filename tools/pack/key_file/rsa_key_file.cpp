#include "tools/pack/key_file/rsa_key_file.h"

#include "tools/pack/key_file/encrypted_private_key_info.h"
#include "tools/pack/key_file/pem_block.h"
#include "tools/pack/key_file/private_key_info.h"
#include "tools/pack/key_file/public_key_info.h"

namespace {

constexpr std::string_view kPrivateLabel = "PRIVATE KEY";
constexpr std::string_view kEncryptedLabel = "ENCRYPTED PRIVATE KEY";
constexpr std::string_view kPublicLabel = "PUBLIC KEY";

template <typename Key, typename Read> KeyFileRead<Key> Reading(Read read) {
    try {
        return {read(), KeyFileFault::kNone, ""};
    } catch (const KeyFileRefusal& refusal) {
        return {std::nullopt, refusal.fault, refusal.reason};
    }
}

PemBlock FindKeyBlock(const std::string& text) {
    std::optional<PemBlock> block = FindPemBlock(text);
    if (!block) {
        Refuse(KeyFileFault::kNotPem, "it is not a PEM key file (it has no -----BEGIN line)");
    }
    return std::move(*block);
}

bool IsPrivateLabel(std::string_view label) {
    return label.ends_with(kPrivateLabel);
}

// Why a block whose label is none of the expected ones is refused.
[[noreturn]] void RefuseLabel(std::string_view label, bool wantPrivate) {
    const std::string found(label);
    if (label == "RSA PRIVATE KEY" || label == "RSA PUBLIC KEY") {
        Refuse(KeyFileFault::kUnsupportedForm,
               "it is in the older PKCS#1 form (BEGIN " + found + "); the packager reads BEGIN " +
                   (wantPrivate
                        ? "PRIVATE KEY or BEGIN ENCRYPTED PRIVATE KEY (openssl pkcs8 -topk8 converts it)"
                        : "PUBLIC KEY (openssl rsa -RSAPublicKey_in -pubout converts it)"));
    }
    if (wantPrivate && IsPrivateLabel(label)) {
        Refuse(KeyFileFault::kNotRsa, "it is not an RSA key (BEGIN " + found + ")");
    }
    if (wantPrivate && (label == kPublicLabel || label.ends_with(" PUBLIC KEY"))) {
        Refuse(KeyFileFault::kOtherContent, "it is a public key, not a private key");
    }
    if (!wantPrivate && IsPrivateLabel(label)) {
        Refuse(KeyFileFault::kOtherContent, "it is a private key, not a public key");
    }
    Refuse(KeyFileFault::kOtherContent,
           "it holds a " + found + ", not a " + (wantPrivate ? "private key" : "public key"));
}

RsaKeyNumbers DecryptKey(const SecretBytes& der, const std::optional<std::string>& passphrase) {
    // The method is checked first: no passphrase is worth asking for a key that cannot be read.
    const Pbes2Parameters parameters = DecodeEncryptedPrivateKeyInfo(der);
    if (!passphrase) {
        Refuse(KeyFileFault::kNeedsPassphrase, "it is encrypted, and no passphrase was given");
    }
    const SecretBytes info = DecryptPrivateKeyInfo(parameters, *passphrase);
    try {
        return DecodePrivateKeyInfo(info);
    } catch (const KeyFileRefusal& refusal) {
        if (refusal.fault == KeyFileFault::kDamaged) {
            Refuse(KeyFileFault::kWrongPassphrase, kWrongPassphraseReason);
        }
        throw;
    }
}

} // namespace

std::string PrivateKeyPem(const RsaKeyNumbers& key, const std::optional<std::string>& passphrase) {
    const SecretBytes info = EncodePrivateKeyInfo(key);
    if (!passphrase) {
        return WritePemBlock(kPrivateLabel, info);
    }
    return WritePemBlock(kEncryptedLabel, EncryptPrivateKeyInfo(info, *passphrase));
}

std::string PublicKeyPem(const std::vector<uint8_t>& n, const std::vector<uint8_t>& e) {
    return WritePemBlock(kPublicLabel, EncodePublicKeyInfo(n, e));
}

KeyFileRead<RsaKeyNumbers> ReadPrivateKeyPem(const std::string& text,
                                             const std::optional<std::string>& passphrase) {
    return Reading<RsaKeyNumbers>([&] {
        const PemBlock block = FindKeyBlock(text);
        if (block.label == kPrivateLabel) {
            return DecodePrivateKeyInfo(DecodePemBlock(block));
        }
        if (block.label == kEncryptedLabel) {
            return DecryptKey(DecodePemBlock(block), passphrase);
        }
        RefuseLabel(block.label, true);
    });
}

KeyFileRead<RsaPublicNumbers> ReadPublicKeyPem(const std::string& text) {
    return Reading<RsaPublicNumbers>([&] {
        const PemBlock block = FindKeyBlock(text);
        if (block.label != kPublicLabel) {
            RefuseLabel(block.label, false);
        }
        return DecodePublicKeyInfo(DecodePemBlock(block));
    });
}
