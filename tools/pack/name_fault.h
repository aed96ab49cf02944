#pragma once
// Why the launcher would not take one path component (the rule of package/safe_name.h), in a few
// words naming what is wrong with it, for the packager's refusals: "it is empty", "it contains ':'",
// "it ends in a dot", "it is the device name CON", ... Empty when the component is safe.
#include <string>
#include <string_view>

std::string NameFault(std::wstring_view part);

// The same for a relative path of components separated by '\' or '/': the first faulty component
// and its fault ("its part \"nul\": it is the device name NUL"), or empty when every part is safe.
std::string PathFault(std::wstring_view path);
