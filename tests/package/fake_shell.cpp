/*
 * OpenShellStorage ignores the path it gets and builds a new storage over the root last set;
 * without one it gives null and E_FAIL.
 */
#include "fake_shell.h"

#include "package/shell_storage.h"

namespace {

const FakeElement* shellRoot = nullptr;
FakeLog* shellLog = nullptr;

} // namespace

void UseFakeShell(const FakeElement* root, FakeLog* log) {
    shellRoot = root;
    shellLog = log;
}

HRESULT OpenShellStorage(const std::wstring&, IStorage** root) {
    if (shellRoot == nullptr) {
        *root = nullptr;
        return E_FAIL;
    }
    *root = MakeFakeStorage(*shellRoot, *shellLog);
    return S_OK;
}
