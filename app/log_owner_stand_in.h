#pragma once
// Whom the elevated launch log's folder and file may belong to beside SYSTEM and Administrators
// (app/launch_log.h): nobody in the shipped launcher. Wine reports every file as owned and fully
// controlled by the user who runs it, so a test build for Wine names that user, and the rest of
// the rule (links, hard links, others' rights, the descriptors of what is created) runs there as
// it ships. The shipped launcher links log_owner_stand_in.cpp; a test build links another answer.
#include <string>

// A SID in SDDL form ("S-1-5-..."), or empty for none.
std::wstring LogOwnerStandIn();
