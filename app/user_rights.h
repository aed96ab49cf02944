#pragma once
// The sweep of earlier launches' leftovers acts on names that any program of the user can plant,
// so it must not do more than such a program could do itself. A launcher that runs with the
// user's ordinary rights (as invoked) already fits. One that the user chose to run elevated
// holds, for the scope's lifetime, a restricted form of its own token on the calling thread: the
// groups that UAC's filtered token denies for deny only (app/deny_only_groups.h), no privileges but
// traversal, medium integrity.
#include <windows.h>

class UserRightsScope {
  public:
    UserRightsScope();
    UserRightsScope(const UserRightsScope&) = delete;
    UserRightsScope& operator=(const UserRightsScope&) = delete;
    ~UserRightsScope();

    // False when the rights could not be found out or lowered: then the sweep must not run.
    bool Held() const { return held_; }

  private:
    bool held_ = false;
    bool impersonating_ = false;
};
