/*
 * Turns bytes into base64 text and back, both ways through a 24-bit group. The encoder packs up to
 * 3 bytes into it and cuts out 6-bit letters; the decoder shifts 4 letters in and takes 3 bytes
 * out, with a short last group handled after the loop.
 */
#include "tools/pack/key_file/base64.h"

#include <algorithm>

namespace {

// A letter's position is its value, and LetterValue must give the same numbers back.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The letter's value, or -1.
int LetterValue(char letter) {
    if (letter >= 'A' && letter <= 'Z') {
        return letter - 'A';
    }
    if (letter >= 'a' && letter <= 'z') {
        return letter - 'a' + 26;
    }
    if (letter >= '0' && letter <= '9') {
        return letter - '0' + 52;
    }
    return letter == '+' ? 62 : letter == '/' ? 63 : -1;
}

} // namespace

void AppendBase64(std::span<const uint8_t> bytes, std::string& out) {
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = uint32_t{bytes[i]} << 16;
        if (count > 1) {
            group |= uint32_t{bytes[i + 1]} << 8;
        }
        if (count > 2) {
            group |= bytes[i + 2];
        }
        for (size_t k = 0; k < 4; ++k) {
            // count bytes need count + 1 letters, and '=' fills up the four: the single byte 0x4d
            // gives T, Q and two '='.
            out.push_back(k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3f] : '=');
        }
    }
}

std::optional<SecretBytes> DecodeBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    SecretBytes bytes(text.size() / 4 * 3 - padding);
    size_t written = 0;
    uint32_t group = 0;
    // An '=' before the counted padding is met here as a letter and refused, since LetterValue
    // gives -1 for it.
    for (size_t i = 0; i < text.size() - padding; ++i) {
        const int value = LetterValue(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (i % 4 == 3) {
            bytes[written++] = static_cast<uint8_t>(group >> 16);
            bytes[written++] = static_cast<uint8_t>(group >> 8);
            bytes[written++] = static_cast<uint8_t>(group);
            group = 0;
        }
    }
    // The last group: 3 letters carry 2 bytes and 2 spare bits, 2 letters 1 byte and 4 spare bits.
    if (padding == 1) {
        // The letters T, W, E make 0x13584: the two low bits are zero, and the shifts give 0x4d
        // and 0x61.
        if ((group & 0x3) != 0) {
            return std::nullopt;
        }
        bytes[written++] = static_cast<uint8_t>(group >> 10);
        bytes[written++] = static_cast<uint8_t>(group >> 2);
    } else if (padding == 2) {
        if ((group & 0xf) != 0) {
            return std::nullopt;
        }
        bytes[written++] = static_cast<uint8_t>(group >> 4);
    }
    ZeroSecret(&group, sizeof group);
    return bytes;
}
