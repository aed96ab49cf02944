#pragma once
// Whether anybody can see the launcher's windows. Deployment tools run installers as SYSTEM in
// session 0, or on a window station nobody watches; a message box there waits for ever. Decided
// from where the process runs, not from who it runs as: SYSTEM may run on the user's desktop, and
// a remote session is watched like a local one.

// True when the process window station is visible (WSF_VISIBLE) and the session is not 0. When
// either cannot be read, true: the launcher then behaves as it always did.
bool AnybodyCanSee();
