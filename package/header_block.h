#pragma once
// Header block opening: proves that the first 1024 bytes of a data file were made with the packaging
// key, are undamaged, and name this very data file. On acceptance returns the keystream generator
// with its counter at 62, where the payload's keystream begins, and fills header; on refusal an
// empty handle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/public_key.h"

// With the launcher's built-in public key.
std::shared_ptr<AES_DRBG> OpenHeaderBlock(const uint8_t* headerBlock /*1024*/, const EngineFactory* factory,
                                          const std::wstring& dataFileName, PackageHeader& header);

// With any public key (the packager's inspect command, tests).
std::shared_ptr<AES_DRBG> OpenHeaderBlock(const uint8_t* headerBlock /*1024*/, const RsaPublicKey& key,
                                          const EngineFactory* factory, const std::wstring& dataFileName,
                                          PackageHeader& header);

// The RSA public operation alone: the opened block, 1024 bytes, most significant first.
std::vector<uint8_t> OpenRsaBlock(const uint8_t* headerBlock /*1024*/, const RsaPublicKey& key);
