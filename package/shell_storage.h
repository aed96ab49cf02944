#pragma once
// The shell's compressed-folder handler, bound to a ZIP file as a storage (folders as storages, files
// as streams). The shipped launcher links shell_storage.cpp, which asks the real shell; a test build
// links its own definition instead, a fake shell that fails where the test says, since the shell
// under Wine has no ZIP handler at all.
#include <string>

#include <windows.h>

#include <objidl.h>

// Puts the storage of the ZIP file at zipPath into *root (one reference, the caller's). A failure
// HRESULT, and *root null, when the shell cannot bind it.
HRESULT OpenShellStorage(const std::wstring& zipPath, IStorage** root);
