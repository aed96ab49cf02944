/*
 * Fills the data file name into message texts in one left-to-right pass, copying the text between
 * placeholders unchanged.
 */
#include "app/message_text.h"

namespace {
constexpr wchar_t kPlaceholder[] = L"%config%";
// The array has 9 elements with its terminating null, so the length is 8.
constexpr size_t kPlaceholderLength = sizeof(kPlaceholder) / sizeof(kPlaceholder[0]) - 1;
} // namespace

std::wstring ExpandConfigName(const std::wstring& message, const std::wstring& dataFileName) {
    std::wstring text;
    size_t from = 0;
    for (size_t at = message.find(kPlaceholder); at != std::wstring::npos;
         at = message.find(kPlaceholder, from)) {
        text.append(message, from, at - from);
        text += dataFileName;
        from = at + kPlaceholderLength;
    }
    text.append(message, from, std::wstring::npos);
    return text;
}
