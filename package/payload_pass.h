#pragma once
// One pass over the payload: reads it from the input's current position (offset 1024) in 64 KiB
// pieces, removes the keystream, hashes the plain bytes and, when output is not kNoFile, writes
// them there. True when every byte was read (and written) and the digest equals payloadDigest.
// The caller keeps the generator's counter: it must stand at the payload's first block on entry,
// and the pass leaves it advanced.
#include <memory>

#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/file_io.h"

bool RunPayloadPass(const EngineFactory* factory, const PackageHeader& header,
                    const std::shared_ptr<AES_DRBG>& generator, FileHandle input, FileHandle output);
