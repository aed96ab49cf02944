/*
 * Builds JSON text by appending to a string. Each Add overload turns its value into finished JSON
 * and passes it to Member, which escapes the key and appends the pair to members_. Str only puts
 * braces round what has gathered, so it may be called at any time, and an object without members
 * gives {}.
 */
#include "tools/pack/json_object.h"

#include <cstdio>

#include "tools/pack/utf16.h"

// A text that is not valid UTF-8 has each of its bytes above 0x7F written as U+FFFD.
std::string JsonString(const std::string& text) {
    const bool valid = Utf8ToUtf16(text).has_value();
    std::string json = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass for a control
        // character below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (!valid && byte >= 0x80) {
            json += "\\ufffd";
        } else if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

void JsonObject::Member(const std::string& key, const std::string& json) {
    // json goes in unescaped, so it must already be valid JSON. A key added twice is written
    // twice.
    members_ += (members_.empty() ? "" : ",") + JsonString(key) + ":" + json;
}

void JsonObject::Add(const std::string& key, const std::string& text) {
    Member(key, JsonString(text));
}

void JsonObject::Add(const std::string& key, uint64_t number) {
    Member(key, std::to_string(number));
}

void JsonObject::Add(const std::string& key, bool flag) {
    Member(key, flag ? "true" : "false");
}

void JsonObject::Add(const std::string& key, const JsonObject& object) {
    Member(key, object.Str());
}

void JsonObject::Add(const std::string& key, const std::vector<JsonObject>& objects) {
    std::string json = "[";
    for (size_t i = 0; i < objects.size(); ++i) {
        json += (i == 0 ? "" : ",") + objects[i].Str();
    }
    Member(key, json + "]");
}

void JsonObject::Add(const std::string& key, const std::vector<std::string>& texts) {
    std::string json = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        json += (i == 0 ? "" : ",") + JsonString(texts[i]);
    }
    Member(key, json + "]");
}

std::string JsonObject::Str() const {
    return "{" + members_ + "}";
}
