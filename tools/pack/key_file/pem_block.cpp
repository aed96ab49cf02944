#include "tools/pack/key_file/pem_block.h"

#include <algorithm>

#include "tools/pack/key_file/base64.h"
#include "tools/pack/key_file/key_file_fault.h"

namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr size_t kLongestLine = 76;  // RFC 2045's limit, the longest that writers use
constexpr size_t kWrittenLine = 64;  // what OpenSSL writes
constexpr size_t kBytesPerLine = 48; // 64 letters

// The lines of text without their LF or CRLF; a last line without an end counts too.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// The label of a line "-----<marker>LABEL-----", or nothing.
std::optional<std::string_view> Label(std::string_view line, std::string_view marker) {
    if (!line.starts_with(marker) || !line.ends_with(kDashes) ||
        line.size() < marker.size() + kDashes.size()) {
        return std::nullopt;
    }
    return line.substr(marker.size(), line.size() - marker.size() - kDashes.size());
}

} // namespace

std::optional<PemBlock> FindPemBlock(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    const auto begin = std::find_if(lines.begin(), lines.end(),
                                    [](std::string_view line) { return line.starts_with(kBegin); });
    if (begin == lines.end()) {
        return std::nullopt;
    }
    PemBlock block;
    const std::optional<std::string_view> label = Label(*begin, kBegin);
    if (!label || label->empty()) {
        RefuseDamaged("its BEGIN line is not \"-----BEGIN label-----\"");
    }
    block.label = *label;
    const auto end =
        std::find_if(begin + 1, lines.end(), [](std::string_view line) { return line.starts_with(kEnd); });
    if (end == lines.end()) {
        RefuseDamaged("it ends before its END line");
    }
    if (Label(*end, kEnd) != label) {
        RefuseDamaged("its END line does not match its BEGIN line");
    }
    if (!std::all_of(end + 1, lines.end(), [](std::string_view line) { return line.empty(); })) {
        RefuseDamaged("text follows its END line");
    }
    block.lines.assign(begin + 1, end);
    return block;
}

SecretBytes DecodePemBlock(const PemBlock& block) {
    if (block.lines.empty()) {
        RefuseDamaged("it holds no base64 lines");
    }
    const size_t width = block.lines.front().size();
    const bool even = std::all_of(block.lines.begin(), block.lines.end() - 1,
                                  [width](std::string_view line) { return line.size() == width; });
    const size_t last = block.lines.back().size();
    if (width == 0 || width > kLongestLine || (block.lines.size() > 1 && width % 4 != 0) || !even ||
        last == 0 || last > width) {
        RefuseDamaged("its base64 lines are not of one length up to 76, with a shorter last one");
    }
    SecretText joined;
    joined.reserve(width * block.lines.size());
    for (const std::string_view line : block.lines) {
        joined.append(line);
    }
    std::optional<SecretBytes> bytes = DecodeBase64(joined);
    if (!bytes) {
        RefuseDamaged("its base64 text is cut off or not base64");
    }
    return std::move(*bytes);
}

std::string WritePemBlock(std::string_view label, std::span<const uint8_t> bytes) {
    const size_t lineCount = (bytes.size() + kBytesPerLine - 1) / kBytesPerLine;
    std::string text;
    // Room for everything at once, so no shorter copy of a clear key is left behind by growth.
    text.reserve(2 * (kEnd.size() + label.size() + kDashes.size() + 3) + lineCount * (kWrittenLine + 1));
    text.append(kBegin).append(label).append(kDashes).push_back('\n');
    for (size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
        AppendBase64(bytes.subspan(offset, std::min(kBytesPerLine, bytes.size() - offset)), text);
        text.push_back('\n');
    }
    text.append(kEnd).append(label).append(kDashes).push_back('\n');
    return text;
}
