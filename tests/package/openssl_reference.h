#pragma once
// A second, independent implementation of the data file format written directly against OpenSSL
// (AES-256 on counter blocks, SHA-256, RSA as plain BN_mod_exp). It shares no code with the reader
// or the packager, so files that pass between them prove both sides against the format itself.
#include <cstdint>
#include <string>
#include <vector>

struct ReferenceFile {
    std::wstring program; // UTF-16 code units
    std::wstring arguments;
    std::wstring dataFileName;
    std::vector<uint8_t> payload; // the plain archive
};

// Writes a data file with the private key in PEM file privateKeyPath.
std::vector<uint8_t> ReferenceWrite(const ReferenceFile& content, const std::string& privateKeyPath);

// Opens a data file with the public key in PEM file publicKeyPath. Returns false when the check
// digest or the payload digest fails.
bool ReferenceRead(const std::vector<uint8_t>& file, const std::string& publicKeyPath,
                   ReferenceFile& content);
