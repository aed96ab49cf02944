#pragma once
// Whose leftovers an elevated launcher's sweep acts on: the default owner of what it creates, in
// SDDL form. The shipped launcher links leftover_owner.cpp, which reads its token; a test build
// takes the owner from the test, since under Wine every file is owned by the user while the
// token's default owner is another SID, so the shipped rule never matches there.
#include <string>

std::wstring LeftoverOwner();
