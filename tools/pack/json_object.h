#pragma once
// One JSON object, written in the order its members were added (RFC 8259). Strings are escaped;
// a text that is not valid UTF-8 has its non-ASCII bytes written as U+FFFD so that the output always parses.
#include <cstdint>
#include <string>
#include <vector>

class JsonObject {
  public:
    void Add(const std::string& key, const std::string& text);
    void Add(const std::string& key, const char* text) { Add(key, std::string(text)); }
    void Add(const std::string& key, uint64_t number);
    void Add(const std::string& key, bool flag);
    void Add(const std::string& key, const JsonObject& object);
    void Add(const std::string& key, const std::vector<JsonObject>& objects);
    void Add(const std::string& key, const std::vector<std::string>& texts);

    std::string Str() const;

  private:
    void Member(const std::string& key, const std::string& json);

    std::string members_;
};

std::string JsonString(const std::string& text);
