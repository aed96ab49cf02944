/*
 * Looks up one variable, telling an unset one (no value) from one that is set but empty.
 */
#include "tools/pack/environment_variable.h"

#include <cstdlib>

#ifdef _WIN32
#include "tools/pack/utf16.h"
#endif

std::optional<std::string> EnvironmentVariable(const std::string& name) {
#ifdef _WIN32
    const std::optional<std::wstring> wideName = Utf8ToUtf16(name);
    // A name that is not valid UTF-8 counts as unset.
    const wchar_t* value = wideName ? _wgetenv(wideName->c_str()) : nullptr;
    return value != nullptr ? std::optional<std::string>(Utf16ToUtf8(value)) : std::nullopt;
#else
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
#endif
}
