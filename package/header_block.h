#pragma once
// Header block opening: proves that the first 1024 bytes of a data file were made with the packaging
// key, are undamaged, and name this very data file. On acceptance returns the keystream generator
// with its counter at 62, where the payload's keystream begins, and fills header; on refusal an
// empty handle, and says why.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/public_key.h"

// Why a header block was refused, as far as the opening can tell: a block made with another key and
// a damaged one look alike (both fail the check digest).
enum class HeaderBlockRefusal : uint8_t {
    kNone,           // accepted
    kNotMadeWithKey, // the check digest differs: another key made it, or it is damaged
    kTextWithoutEnd, // the digest holds, but a text field has no NUL before its end
    kNameDiffers,    // whole and sound, but made for a data file of another name
};

// The refusal in words, for the launch log and the packager's inspect: "the header block was not
// made with this key, or is damaged"; empty for kNone.
const char* HeaderBlockRefusalText(HeaderBlockRefusal refusal);

// With the launcher's built-in public key. refusal is kNone exactly when a generator comes back.
std::shared_ptr<AES_DRBG> OpenHeaderBlock(const uint8_t* headerBlock /*1024*/, const EngineFactory* factory,
                                          const std::wstring& dataFileName, PackageHeader& header,
                                          HeaderBlockRefusal& refusal);

// With any public key (the packager's inspect command, tests).
std::shared_ptr<AES_DRBG> OpenHeaderBlock(const uint8_t* headerBlock /*1024*/, const RsaPublicKey& key,
                                          const EngineFactory* factory, const std::wstring& dataFileName,
                                          PackageHeader& header, HeaderBlockRefusal& refusal);

// The opening without the name check, for inspect, which goes on to prove the payload of a block
// made for another name: the generator whenever the block opened whole (refusal kNone), with the
// name it stores; else an empty handle and kNotMadeWithKey or kTextWithoutEnd. OpenHeaderBlock is
// this followed by the name comparison.
std::shared_ptr<AES_DRBG> OpenHeaderBlockFields(const uint8_t* headerBlock /*1024*/, const RsaPublicKey& key,
                                                const EngineFactory* factory, PackageHeader& header,
                                                std::wstring& storedName, HeaderBlockRefusal& refusal);

// The RSA public operation alone: the opened block, 1024 bytes, most significant first.
std::vector<uint8_t> OpenRsaBlock(const uint8_t* headerBlock /*1024*/, const RsaPublicKey& key);
