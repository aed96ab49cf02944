#pragma once
// ZIP archives for the long-name packer tests, built with the tests' ZIP writer in a file of their
// own (its helpers share names with the pack tool tests' file helpers).
#include <string>
#include <vector>

// bin/setup.exe ("MZ program") and a one-byte file for each UTF-8 name, the names marked as UTF-8.
std::string ZipWithProgramAnd(const std::vector<std::string>& names);
