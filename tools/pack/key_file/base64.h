#pragma once
// Base64 (RFC 4648, section 4), strictly: only the 64 letters of the alphabet, a length that is a
// multiple of 4, '=' only as the last one or two characters, and the bits that padding leaves over
// all zero, so every byte string has exactly one text and the reverse.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/pack/key_file/secret_bytes.h"

// Appends the text of bytes to out.
void AppendBase64(std::span<const uint8_t> bytes, std::string& out);

// The bytes of text, or nothing when it is not base64 as above (an empty text is not).
std::optional<SecretBytes> DecodeBase64(std::string_view text);
