#pragma once
// Which groups of an elevated token the sweep's lowered token holds for deny only: the groups that
// UAC's filtered token (the elevated token's linked token) denies or leaves out, and in any case
// the administrative groups that UAC filters. Deny-only only takes rights away, so the fixed list
// also stands where the linked token cannot be read (UAC off, a token without one) or says less.
//
// The fixed list follows Microsoft's description of the filtered token ("How User Account Control
// works"): the built-in aliases Administrators, Power Users, Account, Server, Print, Backup,
// Network Configuration and Cryptographic Operators, Pre-Windows 2000 Compatible Access; the domain
// groups Domain Admins, Cert Publishers, Schema Admins, Enterprise Admins, Group Policy Creator
// Owners, Domain Controllers, Read-only and Enterprise Read-only Domain Controllers, RAS and IAS
// Servers, matched by their relative ID in any domain; and "Local account and member of
// Administrators".
#include <cstdint>
#include <optional>
#include <vector>

#include <windows.h>

using SidBytes = std::vector<uint8_t>;

struct TokenGroup {
    SidBytes sid;
    DWORD attributes = 0; // SE_GROUP_*
};

// True for a SID of the fixed list above.
bool IsFilteredAdministrativeGroup(const SidBytes& sid);

// The groups of elevated to hold for deny only, in elevated's order. linked is the linked token's
// groups when they could be read. Integrity labels are never among them (the lowered token gets its
// own label).
std::vector<SidBytes> DenyOnlyGroups(const std::vector<TokenGroup>& elevated,
                                     const std::optional<std::vector<TokenGroup>>& linked);

// The groups of a token (TokenGroups); nothing when they cannot be read.
std::optional<std::vector<TokenGroup>> ReadTokenGroups(HANDLE token);

// The groups of the token's linked token (for an elevated token, UAC's filtered one); nothing when
// it has none or they cannot be read.
std::optional<std::vector<TokenGroup>> ReadLinkedTokenGroups(HANDLE token);
