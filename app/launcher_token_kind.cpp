#include "app/launcher_token_kind.h"

#include "win32/win_holders.h"

TokenKind LauncherTokenKind() {
    OwnedHandle token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()) == 0) {
        return TokenKind::kElevatedOrSystem; // unknown rights get the protected root
    }
    return KindOfToken(token.Get());
}
