#pragma once
// The packaged program's type as the shell sees it (its file name from the last dot on, in any
// letter case) and what an elevated or SYSTEM launcher makes of it: it starts only the types it can
// start through the system's own programs by full path, without any file association. The launcher
// decides its start by it, and the packager warns at pack time of a program that would not start
// elevated, or of a package that brings its own folder of the name the program's TEMP takes. Written over any
// character type, as package/safe_name.h is; only ASCII is looked at.
#include <string>
#include <string_view>

enum class ProgramType {
    kExecutable,       // .exe, .com: started itself
    kInstallerPackage, // .msi: by the system's msiexec.exe
    kBatchFile,        // .bat, .cmd: by the system's cmd.exe
    kOther,            // never started by an elevated or SYSTEM launcher
};

// What an elevated or SYSTEM launcher starts, as its refusal and the packager's warning name it.
inline constexpr char kTypesStartedElevated[] = ".exe, .com, .msi, .bat and .cmd";

// The folder that an elevated or SYSTEM launcher makes in the work folder for the program's TEMP and
// TMP. A package that holds an entry of this name, in any letter case, is not started elevated: the
// folder must be the launcher's own.
inline constexpr char kProgramTempFolderName[] = "~temp";

namespace program_type_detail {

template <typename Char>
constexpr bool EqualsLowerAscii(std::basic_string_view<Char> type, std::string_view lower) {
    if (type.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < type.size(); ++i) {
        const Char c = type[i];
        const Char folded =
            (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
        if (folded != static_cast<Char>(lower[i])) {
            return false;
        }
    }
    return true;
}

} // namespace program_type_detail

// The file name's type: from its last dot on ("" when the name has none). A dot in a folder's name
// is not one: separators are '\', '/' and ':'.
template <typename Char>
constexpr std::basic_string_view<Char> FileTypeOf(std::basic_string_view<Char> path) {
    size_t nameStart = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == Char('\\') || path[i] == Char('/') || path[i] == Char(':')) {
            nameStart = i + 1;
        }
    }
    const size_t dot = path.rfind(Char('.'));
    if (dot == std::basic_string_view<Char>::npos || dot < nameStart) {
        return {};
    }
    return path.substr(dot);
}

template <typename Char> constexpr ProgramType ProgramTypeOf(std::basic_string_view<Char> path) {
    const auto is = [type = FileTypeOf(path)](std::string_view known) {
        return program_type_detail::EqualsLowerAscii(type, known);
    };
    if (is(".exe") || is(".com")) {
        return ProgramType::kExecutable;
    }
    if (is(".msi")) {
        return ProgramType::kInstallerPackage;
    }
    if (is(".bat") || is(".cmd")) {
        return ProgramType::kBatchFile;
    }
    return ProgramType::kOther;
}

// True when an archive entry's top-level name (up to its first '\' or '/') is the program's
// temporary folder's.
template <typename Char> constexpr bool TakesProgramTempFolderName(std::basic_string_view<Char> name) {
    size_t end = 0;
    while (end < name.size() && name[end] != Char('\\') && name[end] != Char('/')) {
        ++end;
    }
    return program_type_detail::EqualsLowerAscii(name.substr(0, end), kProgramTempFolderName);
}

// ASCII text in any character type.
template <typename Char> std::basic_string<Char> AsciiText(std::string_view ascii) {
    return std::basic_string<Char>(ascii.begin(), ascii.end());
}
