#pragma once
// An environment variable's value in UTF-8 (on Windows read as UTF-16, whatever the code page).
#include <optional>
#include <string>

std::optional<std::string> EnvironmentVariable(const std::string& name);
