#pragma once
// The shell that a test build links in place of the real one (package/shell_storage.h): it binds the
// ZIP file as the fake storage tree that the test sets, or fails to bind while none is set, as the
// shell under Wine does.
#include "fake_storage.h"

// From now on OpenShellStorage hands out root's tree, recording in log; null for a shell that cannot
// bind. Both must outlive every storage handed out.
void UseFakeShell(const FakeElement* root, FakeLog* log);
