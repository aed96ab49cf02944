/*
 * Turns the groups of an elevated token and of its linked token into the list of SIDs to be held
 * for deny only. The two readers copy every SID out of the token information into a byte vector of
 * its own, so the lists outlive the buffers and handles they came from. DenyOnlyGroups then
 * decides group by group: the fixed list is tested first, and the linked token's groups can only
 * add to what it denies.
 */
#include "app/deny_only_groups.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<DWORD, 9> kBuiltinAliases = {
    DOMAIN_ALIAS_RID_ADMINS,           DOMAIN_ALIAS_RID_POWER_USERS,
    DOMAIN_ALIAS_RID_ACCOUNT_OPS,      DOMAIN_ALIAS_RID_SYSTEM_OPS,
    DOMAIN_ALIAS_RID_PRINT_OPS,        DOMAIN_ALIAS_RID_BACKUP_OPS,
    DOMAIN_ALIAS_RID_PREW2KCOMPACCESS, DOMAIN_ALIAS_RID_NETWORK_CONFIGURATION_OPS,
    DOMAIN_ALIAS_RID_CRYPTO_OPERATORS,
};

// Enterprise Read-only Domain Controllers lives in the forest root domain; RAS and IAS Servers is a
// domain-local group.
constexpr std::array<DWORD, 9> kDomainGroups = {
    DOMAIN_GROUP_RID_ENTERPRISE_READONLY_DOMAIN_CONTROLLERS,
    DOMAIN_GROUP_RID_ADMINS,
    DOMAIN_GROUP_RID_CONTROLLERS,
    DOMAIN_GROUP_RID_CERT_ADMINS,
    DOMAIN_GROUP_RID_SCHEMA_ADMINS,
    DOMAIN_GROUP_RID_ENTERPRISE_ADMINS,
    DOMAIN_GROUP_RID_POLICY_ADMINS,
    DOMAIN_GROUP_RID_READONLY_CONTROLLERS,
    DOMAIN_ALIAS_RID_RAS_SERVERS,
};

constexpr DWORD kLocalAccountAndAdministrator = 114; // S-1-5-114
constexpr size_t kDomainSubAuthorities = 5;          // S-1-5-21-a-b-c-RID
constexpr size_t kSidHeaderBytes = 8;                // revision, count, authority

bool Contains(const auto& list, DWORD rid) {
    return std::find(list.begin(), list.end(), rid) != list.end();
}

PSID AsSid(const SidBytes& sid) {
    return const_cast<uint8_t*>(sid.data());
}

bool IsNtAuthority(PSID sid) {
    const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
    return std::equal(std::begin(nt.Value), std::end(nt.Value), std::begin(authority->Value));
}

// The result points into groups, so it is good only while that vector is unchanged; null means the
// SID is absent.
const TokenGroup* FindGroup(const std::vector<TokenGroup>& groups, const SidBytes& sid) {
    for (const TokenGroup& group : groups) {
        if (EqualSid(AsSid(group.sid), AsSid(sid)) != 0) {
            return &group;
        }
    }
    return nullptr;
}

} // namespace

bool IsFilteredAdministrativeGroup(const SidBytes& sid) {
    const PSID p = AsSid(sid);
    // The order matters: the size test keeps IsValidSid from reading a header that is not there,
    // and GetLengthSid has a meaning only for a valid SID. A vector with bytes missing or left
    // over is refused by the length comparison.
    if (sid.size() < kSidHeaderBytes || IsValidSid(p) == 0 || GetLengthSid(p) != sid.size() ||
        !IsNtAuthority(p)) {
        return false;
    }
    const size_t count = *GetSidSubAuthorityCount(p);
    const DWORD first = count > 0 ? *GetSidSubAuthority(p, 0) : 0;
    // The last sub-authority is the relative ID. S-1-5-32-544 has count 2, first 32 and last 544,
    // so it matches Administrators; S-1-5-21-a-b-c-512 has count 5, first 21 and last 512, so it
    // matches Domain Admins whatever the domain.
    const DWORD last = count > 0 ? *GetSidSubAuthority(p, static_cast<DWORD>(count - 1)) : 0;
    switch (count) {
    case 1:
        return first == kLocalAccountAndAdministrator;
    case 2:
        return first == SECURITY_BUILTIN_DOMAIN_RID && Contains(kBuiltinAliases, last);
    case kDomainSubAuthorities:
        return first == SECURITY_NT_NON_UNIQUE && Contains(kDomainGroups, last);
    default:
        return false;
    }
}

std::vector<SidBytes> DenyOnlyGroups(const std::vector<TokenGroup>& elevated,
                                     const std::optional<std::vector<TokenGroup>>& linked) {
    std::vector<SidBytes> denied;
    for (const TokenGroup& group : elevated) {
        if ((group.attributes & SE_GROUP_INTEGRITY) != 0) {
            continue;
        }
        bool deny = IsFilteredAdministrativeGroup(group.sid);
        if (!deny && linked) {
            const TokenGroup* filtered = FindGroup(*linked, group.sid);
            // A group outside the fixed list stays enabled only if the linked token holds it too
            // and not for deny only.
            deny = filtered == nullptr || (filtered->attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0;
        }
        if (deny) {
            denied.push_back(group.sid);
        }
    }
    return denied;
}

std::optional<std::vector<TokenGroup>> ReadTokenGroups(HANDLE token) {
    DWORD size = 0;
    // This call only asks for the size; it fails for want of a buffer, and size stays 0 when the
    // token cannot be queried.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    if (size == 0) {
        return std::nullopt;
    }
    // Rounded up to whole elements: 100 bytes need (100 + 7) / 8 = 13 of them. TOKEN_GROUPS
    // contains pointers, whose alignment a byte vector does not promise.
    std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t)); // aligned
    if (GetTokenInformation(token, TokenGroups, buffer.data(), size, &size) == 0) {
        return std::nullopt;
    }
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    std::vector<TokenGroup> result;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        const PSID sid = groups->Groups[i].Sid;
        const auto* bytes = static_cast<const uint8_t*>(sid);
        result.push_back({SidBytes(bytes, bytes + GetLengthSid(sid)), groups->Groups[i].Attributes});
    }
    return result;
}

std::optional<std::vector<TokenGroup>> ReadLinkedTokenGroups(HANDLE token) {
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    if (GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size) == 0) {
        return std::nullopt;
    }
    std::optional<std::vector<TokenGroup>> groups = ReadTokenGroups(linked.LinkedToken);
    // The query handed out a new handle that belongs to this function, so it is closed whether or
    // not the groups could be read.
    CloseHandle(linked.LinkedToken);
    return groups;
}
