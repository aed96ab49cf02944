#pragma once
// The part of header block opening that follows the RSA operation: unmasking, the check digest and
// the text fields. Kept apart so that it can be exercised (and fuzzed) without the RSA cost.
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/header_block.h"

// block: the 1024-byte opened block; it is unmasked in place (and so changed on every path).
// When the check digest matches and every text field ends inside itself, fills header and
// storedName and returns the generator with its counter at the payload's first block (62), refusal
// kNone. Otherwise returns an empty handle, sets refusal to kNotMadeWithKey (the check digest) or
// kTextWithoutEnd, and leaves header and storedName untouched.
std::shared_ptr<AES_DRBG> UnmaskOpenedBlock(uint8_t* block, const EngineFactory* factory,
                                            PackageHeader& header, std::wstring& storedName,
                                            HeaderBlockRefusal& refusal);
