#pragma once
// 8.3 short names. An NTFS volume that makes short names gives a long name such as "Program Files"
// an alias "PROGRA~1"; an entry named like such an alias, beside a long name that could get it,
// may land on the long name's file or folder (or the long one on it), depending on the order they
// are made in.
#include <string_view>

// True when name has the form of a generated alias: up to 6 characters, '~', digits, the whole base
// at most 8 characters, optionally '.' and at most 3 characters.
bool LooksLikeShortAlias(std::wstring_view name);

// True when longName is not itself a valid 8.3 name and could be given alias as its short name: the
// alias's characters before '~' begin the long name's base (upper case, spaces and dots taken out)
// and its extension begins the long name's last extension.
bool CouldBeAliasOf(std::wstring_view alias, std::wstring_view longName);
