#pragma once
// The public key built into a launcher executable (a 64-bit Windows PE file). The launcher keeps it in
// a section of its own, ".tnkey", holding exactly the RsaPublicKey record: 1024 modulus bytes, most
// significant first, then the exponent as a little-endian 64-bit word (cmake/public_key.cpp.in).
// Code signing appends to the file and leaves the sections as they are.
#include <string>

#include "package/public_key.h"

// Throws PackError when the file cannot be read, is not a 64-bit PE file, or holds no such section.
RsaPublicKey LauncherPublicKey(const std::string& exePath);
