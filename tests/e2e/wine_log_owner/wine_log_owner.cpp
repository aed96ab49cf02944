// The elevated launch log under Wine: Wine reports every file as owned and fully controlled by the
// user who runs it, so that user stands in for SYSTEM and Administrators as the log's owner.
#include "app/log_owner_stand_in.h"
#include "win32/win_holders.h"
#include "win32/work_folder_security.h"

std::wstring LogOwnerStandIn() {
    OwnedHandle token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()) == 0) {
        return {};
    }
    return TokenUserSid(token.Get());
}
