#pragma once
// ZIP files for the packager's runs over names (the table of hostile names, long names and aliases),
// written with the ZIP test writer in a file of their own (its helpers share names with the pack tool
// tests' file helpers).
#include <string>
#include <vector>

// A good bin/setup.exe ("MZ program"), then one entry per name holding "planted", each stored under
// exactly those bytes and every name flagged as UTF-8; a name ending in '/' is an empty folder entry.
std::string ZipBesideTheProgram(const std::vector<std::string>& names);
