#pragma once
// Whether this launcher runs as an ordinary user or elevated (or as SYSTEM): decided once, at
// start-up, and followed everywhere after (where it unpacks, with which access list, whether the
// shell may unpack, how the program is started, how leftovers are swept). The shipped launcher links
// launcher_token_kind.cpp, which reads the process token; a test build links another answer.
#include "win32/work_folder_security.h"

TokenKind LauncherTokenKind();
