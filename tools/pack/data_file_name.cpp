/*
 * Derives the name from the path's text alone, without touching the disk: "C:\bin\app.v2.exe"
 * gives "app.v2_data".
 */
#include "tools/pack/commands.h"

std::string DataFileNameForLauncher(const std::string& launcherPath) {
    // Without a match, npos + 1 wraps to 0 and the whole string is kept.
    std::string name = launcherPath.substr(launcherPath.rfind('/') + 1);
    name = name.substr(name.find_last_of(":\\") + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    return name + "_data";
}
