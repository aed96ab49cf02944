#pragma once
// Writes a data file from a finished ZIP archive: header block, then the archive under the
// keystream. The archive is streamed twice (digest, then masked copy) and never held whole; the
// file appears at outPath only when complete (temporary file beside it, then rename).
#include <string>

#include "crypto/engine_factory.h"
#include "tools/pack/rsa_keys.h"

struct DataFileTexts {
    std::wstring program;
    std::wstring arguments;
    std::wstring dataFileName;
};

void WriteDataFile(const std::string& archivePath, const DataFileTexts& texts, const PrivateKey& key,
                   const EngineFactory& factory, const std::string& outPath);
