/*
 * Finds the first block in a PEM text whose label names a public or private key. PemKeyKindOf
 * walks the BEGIN lines and hands each label to KindOfLabel, which looks at the block's headers
 * when the label alone does not settle encryption. Blocks with other labels, such as CERTIFICATE,
 * are passed over.
 */
#include "tools/pack/pem_key_kind.h"

namespace {

constexpr char kBegin[] = "-----BEGIN ";
constexpr char kDashes[] = "-----";

// The older form names its cipher in the block's headers (RFC 1421), before the first blank line.
bool HeadersSayEncrypted(const std::string& text, size_t bodyStart) {
    const size_t blank = text.find("\n\n", bodyStart);
    const size_t blankCr = text.find("\n\r\n", bodyStart);
    // npos is the largest size_t, so the minimum is whichever blank line comes first, with either
    // line ending; it is npos only when there is none.
    const size_t end = std::min(blank, blankCr);
    const size_t procType = text.find("Proc-Type:", bodyStart);
    return end != std::string::npos && procType != std::string::npos && procType < end &&
           text.find("ENCRYPTED", procType) < end;
}

PemKeyKind KindOfLabel(const std::string& label, const std::string& text, size_t bodyStart) {
    if (label == "PUBLIC KEY" || label == "RSA PUBLIC KEY") {
        return PemKeyKind::kPublicKey;
    }
    if (!label.ends_with("PRIVATE KEY")) {
        return PemKeyKind::kUnknown;
    }
    if (label == "ENCRYPTED PRIVATE KEY" || HeadersSayEncrypted(text, bodyStart)) {
        return PemKeyKind::kEncryptedPrivateKey;
    }
    return PemKeyKind::kPrivateKey;
}

} // namespace

PemKeyKind PemKeyKindOf(const std::string& text) {
    size_t at = 0;
    while ((at = text.find(kBegin, at)) != std::string::npos) {
        const bool lineStart = at == 0 || text[at - 1] == '\n';
        const size_t labelStart = at + sizeof kBegin - 1;
        const size_t labelEnd = text.find(kDashes, labelStart);
        const size_t lineEnd = text.find('\n', labelStart);
        // Moves past this marker before any continue, or the next find would return the same place
        // forever.
        at = labelStart;
        if (!lineStart || labelEnd == std::string::npos || labelEnd > lineEnd) {
            continue;
        }
        const PemKeyKind kind = KindOfLabel(text.substr(labelStart, labelEnd - labelStart), text,
                                            lineEnd == std::string::npos ? text.size() : lineEnd + 1);
        if (kind != PemKeyKind::kUnknown) {
            return kind;
        }
    }
    return PemKeyKind::kUnknown;
}
