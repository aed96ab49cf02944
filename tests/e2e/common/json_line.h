/*
 * Gathers the fields of one object in a string and puts the braces around it only when the text is
 * asked for. Each field method first has Key write the comma and the quoted name, then appends its
 * value and returns the object, so calls can be chained. Wide strings all pass through one routine
 * that converts and escapes them. Fields come out in call order, and a repeated key is written
 * twice.
 */
#pragma once
// One JSON object per line, built field by field: the test driver reads the helpers' output and
// reports with a JSON parser, so every wide string is written as escaped UTF-8.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class JsonLine {
  public:
    JsonLine& Text(const char* key, const std::wstring& value) {
        Key(key);
        AppendString(value);
        return *this;
    }
    JsonLine& Number(const char* key, int64_t value) {
        Key(key);
        body_ += std::to_string(value);
        return *this;
    }
    JsonLine& Flag(const char* key, bool value) {
        Key(key);
        body_ += value ? "true" : "false";
        return *this;
    }
    JsonLine& Texts(const char* key, const std::vector<std::wstring>& values) {
        Key(key);
        body_ += '[';
        for (size_t i = 0; i < values.size(); ++i) {
            if (i != 0) {
                body_ += ',';
            }
            AppendString(values[i]);
        }
        body_ += ']';
        return *this;
    }
    JsonLine& Rect(const char* key, const RECT& r) {
        Key(key);
        body_ += '[' + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) +
                 ',' + std::to_string(r.bottom) + ']';
        return *this;
    }
    // A nested object or array written by another JsonLine or by hand.
    JsonLine& Raw(const char* key, const std::string& json) {
        // The text goes in unchecked, so it must be one complete JSON value.
        Key(key);
        body_ += json;
        return *this;
    }
    std::string Str() const { return '{' + body_ + '}'; }

    static std::string Utf8(const std::wstring& text) {
        if (text.empty()) {
            return {};
        }
        // The first call only measures. Passing the length explicitly leaves a terminating null
        // out of the count. Such a call fails for length 0, hence the early return above.
        const int32_t size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                 nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                            nullptr);
        return out;
    }

  private:
    void Key(const char* key) {
        // An empty body means this is the first field, which takes no comma. Keys are not escaped,
        // so they must not contain quotes, backslashes or control characters.
        if (!body_.empty()) {
            body_ += ',';
        }
        body_ += '"';
        body_ += key;
        body_ += "\":";
    }
    void AppendString(const std::wstring& value) {
        body_ += '"';
        for (const char c : Utf8(value)) {
            // Where char is signed, the bytes of non-ASCII characters are negative and would pass
            // the < 0x20 test below without this cast.
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                body_ += '\\';
                body_ += c;
            } else if (byte < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                body_ += escaped;
            } else {
                body_ += c;
            }
        }
        body_ += '"';
    }

    std::string body_;
};
