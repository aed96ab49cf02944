#pragma once
// PEM blocks (RFC 7468): "-----BEGIN LABEL-----", base64 lines, "-----END LABEL-----". Read as OpenSSL
// writes them and strictly beyond that: text before the BEGIN line is skipped (other tools put notes
// there), and after the END line only blank lines may follow; lines end in LF or CRLF; the base64
// lines are all of one length, a multiple of 4 up to 76, except the last, which may be shorter.
// Written with 64-character lines and LF endings.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pack/key_file/secret_bytes.h"

struct PemBlock {
    std::string_view label;
    std::vector<std::string_view> lines; // between BEGIN and END, line ends removed; views into the text
};

// The first block in text, or nothing when no line starts with "-----BEGIN ". A BEGIN line without its
// END line, or anything but blank lines after it, is refused as damage (KeyFileRefusal). The label
// alone tells the kind of key, before any line is decoded.
std::optional<PemBlock> FindPemBlock(std::string_view text);

// The bytes the block's lines hold; refuses lines of uneven length and anything that is not strict
// base64 (header lines such as "Proc-Type:" included) as damage.
SecretBytes DecodePemBlock(const PemBlock& block);

// The block's text, ending in a line end.
std::string WritePemBlock(std::string_view label, std::span<const uint8_t> bytes);
