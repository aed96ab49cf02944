// Fuzzes the packager's own key-file reader, chosen by the first input byte:
//  0: the input as a PEM private key file, without a passphrase (nothing is derived);
//  1: the input as a PEM public key file;
//  2, 3: the input as the DER of a PrivateKeyInfo or a SubjectPublicKeyInfo. DER has one encoding per
//     value, so whatever the strict reader accepts must be written back byte for byte;
//  4: the input as the DER of an EncryptedPrivateKeyInfo, decrypted under a fixed passphrase when
//     it asks for at most 16 PBKDF2 rounds.
// Any refusal must carry its fault kind and a reason.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "tools/pack/key_file/encrypted_private_key_info.h"
#include "tools/pack/key_file/private_key_info.h"
#include "tools/pack/key_file/public_key_info.h"
#include "tools/pack/key_file/rsa_key_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <typename Key> void CheckRead(const KeyFileRead<Key>& read) {
    Require(read.key.has_value() == (read.fault == KeyFileFault::kNone));
    Require(read.key.has_value() == read.reason.empty());
}

void CheckRefusal(const KeyFileRefusal& refusal) {
    Require(refusal.fault != KeyFileFault::kNone && !refusal.reason.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const uint8_t> input(data + 1, size - 1);
    const std::string text(input.begin(), input.end());
    try {
        switch (data[0] % 5) {
        case 0:
            CheckRead(ReadPrivateKeyPem(text, std::nullopt));
            break;
        case 1:
            CheckRead(ReadPublicKeyPem(text));
            break;
        case 2: {
            const SecretBytes again = EncodePrivateKeyInfo(DecodePrivateKeyInfo(input));
            Require(std::ranges::equal(again, input));
            break;
        }
        case 3: {
            const RsaPublicNumbers key = DecodePublicKeyInfo(input);
            Require(std::ranges::equal(EncodePublicKeyInfo(key.n, key.e), input));
            break;
        }
        case 4: {
            const Pbes2Parameters parameters = DecodeEncryptedPrivateKeyInfo(input);
            Require(parameters.iterations >= 1 && parameters.iterations <= kPbkdf2IterationLimit);
            if (parameters.iterations <= 16) {
                DecodePrivateKeyInfo(DecryptPrivateKeyInfo(parameters, "passphrase"));
            }
            break;
        }
        }
    } catch (const KeyFileRefusal& refusal) {
        CheckRefusal(refusal);
    }
    return 0;
}
