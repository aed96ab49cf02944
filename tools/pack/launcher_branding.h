#pragma once
// The branding of a launcher executable as Windows shows it: the version information (VERSIONINFO:
// the fixed file version and the US English strings) and whether it has an icon. Read from the
// PE file's resource section (Microsoft PE format, ".rsrc"; VS_VERSIONINFO layout), for inspect --exe.
#include <optional>
#include <string>

struct LauncherBranding {
    std::string version; // a.b.c.d from VS_FIXEDFILEINFO
    std::string productName;
    std::string company;
    std::string description;
    std::string copyright;
    bool icon = false;
};

// Nothing when the file has no version information; throws PackError when it cannot be read.
std::optional<LauncherBranding> ReadLauncherBranding(const std::string& exePath);
