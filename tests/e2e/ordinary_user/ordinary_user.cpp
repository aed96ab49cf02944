// The launcher as an ordinary user runs it. Wine reports every process as elevated, so the shipped
// launcher takes the elevated path there; this build keeps the ordinary path (the user's TEMP, the
// shell first for unpacking, the shell's start of the program) covered end to end.
#include "app/launcher_token_kind.h"

TokenKind LauncherTokenKind() {
    return TokenKind::kOrdinaryUser;
}
