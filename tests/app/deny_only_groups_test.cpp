// Which groups the sweep's lowered token holds for deny only.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include <sddl.h>

#include "app/deny_only_groups.h"
#include "win32/win_holders.h"

namespace {

SidBytes Sid(const wchar_t* text) {
    PSID sid = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidW(text, &sid)) << testing::PrintToString(std::wstring(text));
    if (sid == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(sid);
    SidBytes result(bytes, bytes + GetLengthSid(sid));
    LocalFree(sid);
    return result;
}

std::wstring Text(const SidBytes& sid) {
    LocalText text;
    if (ConvertSidToStringSidW(const_cast<uint8_t*>(sid.data()), text.Put()) == 0) {
        return L"?";
    }
    return text.Get();
}

constexpr DWORD kEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
constexpr DWORD kDenyOnly = SE_GROUP_USE_FOR_DENY_ONLY;

// What a domain administrator's elevated token holds, by group, and what the filtered token makes
// of each: enabled, deny-only, or absent.
enum class Filtered { kEnabled, kDenyOnly, kAbsent };

struct GroupCase {
    const wchar_t* sid;
    const char* what;
    Filtered filtered;
    bool deniedWithLinked;
    bool deniedWithout; // by the fixed list alone
};

const GroupCase kGroups[] = {
    {L"S-1-1-0", "Everyone", Filtered::kEnabled, false, false},
    {L"S-1-5-32-545", "Users", Filtered::kEnabled, false, false},
    {L"S-1-5-32-546", "Guests", Filtered::kEnabled, false, false},
    {L"S-1-5-11", "Authenticated Users", Filtered::kEnabled, false, false},
    {L"S-1-5-4", "Interactive", Filtered::kEnabled, false, false},
    {L"S-1-5-113", "Local account", Filtered::kEnabled, false, false},
    {L"S-1-5-5-0-421337", "the logon SID", Filtered::kEnabled, false, false},
    {L"S-1-5-21-100-200-300-513", "Domain Users", Filtered::kEnabled, false, false},
    {L"S-1-5-21-100-200-300-1107", "an ordinary domain group", Filtered::kEnabled, false, false},
    {L"S-1-5-32-544", "Administrators", Filtered::kDenyOnly, true, true},
    {L"S-1-5-114", "Local account and member of Administrators", Filtered::kDenyOnly, true, true},
    {L"S-1-5-32-547", "Power Users", Filtered::kDenyOnly, true, true},
    {L"S-1-5-32-548", "Account Operators", Filtered::kDenyOnly, true, true},
    {L"S-1-5-32-549", "Server Operators", Filtered::kDenyOnly, true, true},
    {L"S-1-5-32-550", "Print Operators", Filtered::kDenyOnly, true, true},
    {L"S-1-5-32-551", "Backup Operators", Filtered::kDenyOnly, true, true},
    {L"S-1-5-32-554", "Pre-Windows 2000 Compatible Access", Filtered::kDenyOnly, true, true},
    {L"S-1-5-32-556", "Network Configuration Operators", Filtered::kDenyOnly, true, true},
    {L"S-1-5-32-569", "Cryptographic Operators", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-100-200-300-512", "Domain Admins", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-100-200-300-517", "Cert Publishers", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-100-200-300-520", "Group Policy Creator Owners", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-100-200-300-553", "RAS and IAS Servers", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-900-800-700-518", "Schema Admins of the forest root", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-900-800-700-519", "Enterprise Admins of the forest root", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-900-800-700-498", "Enterprise Read-only Domain Controllers", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-100-200-300-516", "Domain Controllers", Filtered::kDenyOnly, true, true},
    {L"S-1-5-21-100-200-300-521", "Read-only Domain Controllers", Filtered::kDenyOnly, true, true},
    // A group the filtered token leaves out, though no list names it: taken from the linked token.
    {L"S-1-5-21-100-200-300-1290", "a group elevation alone adds", Filtered::kAbsent, true, false},
    // Enabled in a linked token that is not UAC's (Wine's holds Administrators enabled): the list
    // still denies it.
    {L"S-1-5-21-555-666-777-512", "Domain Admins of another domain", Filtered::kEnabled, true, true},
};

struct Tokens {
    std::vector<TokenGroup> elevated;
    std::vector<TokenGroup> linked;
};

Tokens MakeTokens() {
    Tokens tokens;
    for (const GroupCase& group : kGroups) {
        tokens.elevated.push_back({Sid(group.sid), kEnabled});
        if (group.filtered != Filtered::kAbsent) {
            tokens.linked.push_back(
                {Sid(group.sid), group.filtered == Filtered::kDenyOnly ? kDenyOnly : kEnabled});
        }
    }
    // The integrity labels differ between the two, and are never denied.
    tokens.elevated.push_back({Sid(L"S-1-16-12288"), SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED});
    tokens.linked.push_back({Sid(L"S-1-16-8192"), SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED});
    return tokens;
}

bool In(const std::vector<SidBytes>& set, const wchar_t* sid) {
    return std::find(set.begin(), set.end(), Sid(sid)) != set.end();
}

TEST(DenyOnlyGroups, FromTheLinkedTokenAndTheFixedList) {
    const Tokens tokens = MakeTokens();
    const std::vector<SidBytes> withLinked = DenyOnlyGroups(tokens.elevated, tokens.linked);
    const std::vector<SidBytes> without = DenyOnlyGroups(tokens.elevated, std::nullopt);
    for (const GroupCase& group : kGroups) {
        EXPECT_EQ(In(withLinked, group.sid), group.deniedWithLinked)
            << group.what << " with the linked token";
        EXPECT_EQ(In(without, group.sid), group.deniedWithout) << group.what << " without it";
    }
    EXPECT_FALSE(In(withLinked, L"S-1-16-12288"));
    EXPECT_FALSE(In(without, L"S-1-16-12288"));
}

// Only groups of the elevated token are named: the linked token's own are not the elevated one's.
TEST(DenyOnlyGroups, NamesOnlyTheElevatedTokensGroups) {
    const std::vector<TokenGroup> elevated = {{Sid(L"S-1-5-32-545"), kEnabled}};
    const std::vector<TokenGroup> linked = {{Sid(L"S-1-5-32-545"), kEnabled},
                                            {Sid(L"S-1-5-32-544"), kDenyOnly}};
    EXPECT_TRUE(DenyOnlyGroups(elevated, linked).empty());
}

// The fixed list by shape: the relative ID counts only under the builtin domain or a domain SID.
TEST(IsFilteredAdministrativeGroup, MatchesByDomainAndRelativeId) {
    const struct {
        const wchar_t* sid;
        bool filtered;
    } cases[] = {
        {L"S-1-5-32-544", true},
        {L"S-1-5-21-1-2-3-512", true},
        {L"S-1-5-21-4000000000-1-2-519", true},
        {L"S-1-5-32-512", false},       // not a builtin alias
        {L"S-1-5-21-1-2-3-544", false}, // a domain group that only shares the alias's number
        {L"S-1-5-21-1-2-512", false},   // not the shape of a domain group
        {L"S-1-5-21-1-2-3-4-512", false},
        {L"S-1-5-80-1-2-3-4-512", false}, // a service SID
        {L"S-1-1-0", false},
        {L"S-1-16-12288", false},
        {L"S-1-5-113", false},
        {L"S-1-5-114", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFilteredAdministrativeGroup(Sid(c.sid)), c.filtered)
            << testing::PrintToString(std::wstring(c.sid));
    }
    EXPECT_FALSE(IsFilteredAdministrativeGroup({}));
    EXPECT_FALSE(IsFilteredAdministrativeGroup({1, 9, 0, 0}));
}

// What Wine gives: every process holds a full (elevated) token whose linked token can be read, but
// the linked token is not filtered: it holds Administrators enabled, as the full one does (measured
// under Wine 8). The set made from them still denies Administrators, by the fixed list, and keeps
// the user's ordinary groups and the logon SID. Wine's tokens hold no operators, no groups of a real
// domain and no integrity label among their groups, so what UAC's filtered token does with those
// shows on Windows only; the table above stands for it.
TEST(DenyOnlyGroups, FromThisProcessTokens) {
    OwnedHandle process;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, process.Put()));
    const std::optional<std::vector<TokenGroup>> elevated = ReadTokenGroups(process.Get());
    const std::optional<std::vector<TokenGroup>> linked = ReadLinkedTokenGroups(process.Get());
    ASSERT_TRUE(elevated.has_value());
    ASSERT_TRUE(linked.has_value()) << "Wine gives every process a linked token";

    const std::vector<SidBytes> denied = DenyOnlyGroups(*elevated, linked);

    EXPECT_TRUE(In(denied, L"S-1-5-32-544"));
    std::wstring deniedText;
    for (const SidBytes& sid : denied) {
        deniedText += Text(sid) + L" ";
    }
    for (const wchar_t* kept : {L"S-1-1-0", L"S-1-5-32-545", L"S-1-5-11", L"S-1-5-4"}) {
        EXPECT_FALSE(In(denied, kept))
            << testing::PrintToString(std::wstring(kept)) << " in " << testing::PrintToString(deniedText);
    }
    for (const TokenGroup& group : *elevated) {
        if ((group.attributes & SE_GROUP_LOGON_ID) != 0) {
            EXPECT_FALSE(In(denied, Text(group.sid).c_str())) << "the logon SID";
        }
    }
}

} // namespace
