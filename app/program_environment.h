#pragma once
// The environment an elevated or SYSTEM launcher gives the packaged program: its own, but with TEMP
// and TMP naming a folder inside the work folder. The inherited ones name the user's own folder (an
// elevated administrator's) or the machine's shared one (SYSTEM's), where the installers a package
// runs unpack what they then run with the launcher's rights; the folder inside the work folder has
// the work folder's protection and goes with it.
#include <string>

// block as GetEnvironmentStringsW gives it ("NAME=value" strings, each ending with a NUL, and one
// more NUL), with every TEMP and TMP (in any letter case) replaced by one of each naming
// tempFolder; sorted by name without regard to case, as Windows keeps a block. The result holds its
// own final NULs, for CreateProcessW with CREATE_UNICODE_ENVIRONMENT.
std::wstring EnvironmentWithTemp(const wchar_t* block, const std::wstring& tempFolder);
