#pragma once
// ZIP files for the packager's run over the table of hostile names, written with the ZIP test writer
// (kept out of the test file, whose helpers share names with it).
#include <string>
#include <vector>

// A good bin/setup.exe, then one entry per name, each stored under exactly those bytes and flagged
// as UTF-8; a name ending in '/' is an empty folder entry.
std::string ZipBesideTheProgram(const std::vector<std::string>& names);
