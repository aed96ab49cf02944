/*
 * Settles what may be shown and logged. The command line is read before RecordLaunchStart because
 * reading it opens the log that the first lines go to.
 */
#include "app/launch_settings.h"

#include "app/audience.h"
#include "app/launch_record.h"
#include "app/launcher_build.h"
#include "app/launcher_state.h"

void ReadLaunchSettings() {
    g_launcher.anybodyCanSee = AnybodyCanSee();
    ReadLaunchCommand();
    RecordLaunchStart();
}

bool MessageBoxesShown() {
    return g_launcher.anybodyCanSee && g_launcher.command.windows == WindowMode::kNormal;
}

bool ProgressDialogShown() {
    return g_launcher.command.windows != WindowMode::kQuiet;
}
