#pragma once
// The branding of a launcher executable as Windows shows it: the version information (VERSIONINFO:
// the fixed file version and the US English strings, the build settings among them) and its icon,
// told apart from the development icon. Read from the PE file's resource section (Microsoft PE
// format, ".rsrc"; VS_VERSIONINFO layout; the icon group's entries name the RT_ICON images), for
// inspect --exe.
#include <cstddef>
#include <optional>
#include <string>

struct LauncherBranding {
    std::string version; // a.b.c.d from VS_FIXEDFILEINFO
    std::string productName;
    std::string company;
    std::string description;
    std::string copyright;
    std::string build; // "TarnwickBuild": "exit codes: on|off, command line: on|off"; empty when absent
    enum class Icon { kNone, kDevelopment, kOwn } icon = Icon::kNone;
};

// The development icon (res/tarnwick.ico) as the packager was built with it: an .ico file's bytes.
extern const unsigned char kDevelopmentIcon[];
extern const size_t kDevelopmentIconSize;

// Nothing when the file has no version information; throws PackError when it cannot be read.
std::optional<LauncherBranding> ReadLauncherBranding(const std::string& exePath);
