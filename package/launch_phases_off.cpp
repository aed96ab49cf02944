// The shipped launcher records nothing.
#include "package/launch_phases.h"

void MarkLaunchPhase(LaunchPhase) {}
