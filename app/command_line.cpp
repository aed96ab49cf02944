#include "app/command_line.h"

#include <optional>
#include <vector>

namespace {

constexpr wchar_t kTailSeparator[] = L" -- ";
constexpr wchar_t kTailSeparatorAtEnd[] = L" --";

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Where the launcher's own path ends: at its closing quote when it starts with one, else at the
// first blank (the rule Windows itself uses for the program name).
size_t ProgramNameEnd(const std::wstring& line) {
    if (!line.empty() && line[0] == L'"') {
        const size_t close = line.find(L'"', 1);
        return close == std::wstring::npos ? line.size() : close + 1;
    }
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    return end;
}

// Blank-separated words; double quotes group blanks into a word and are dropped. Nothing when a
// quote is left open.
std::optional<std::vector<std::wstring>> SplitWords(const std::wstring& text) {
    std::vector<std::wstring> words;
    std::wstring word;
    bool inWord = false;
    bool quoted = false;
    for (const wchar_t c : text) {
        if (c == L'"') {
            quoted = !quoted;
            inWord = true;
        } else if (IsBlank(c) && !quoted) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// The switch's name in lower case without its '/' or '-'; nothing when word is no switch.
std::optional<std::wstring> SwitchName(const std::wstring& word) {
    if (word.size() < 2 || (word[0] != L'/' && word[0] != L'-')) {
        return std::nullopt;
    }
    std::wstring name = word.substr(1);
    for (wchar_t& c : name) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return name;
}

// A refused line still asks for no box when /quiet or /passive is on it anywhere: the caller that
// wrote it expects no window. Words are only split at blanks here, since the line may not split.
LaunchCommand Invalid(const std::wstring& switches) {
    LaunchCommand command;
    command.valid = false;
    size_t at = 0;
    while (at < switches.size()) {
        while (at < switches.size() && IsBlank(switches[at])) {
            ++at;
        }
        size_t end = at;
        while (end < switches.size() && !IsBlank(switches[end])) {
            ++end;
        }
        const std::optional<std::wstring> name = SwitchName(switches.substr(at, end - at));
        if (name == L"quiet") {
            command.windows = WindowMode::kQuiet;
        } else if (name == L"passive" && command.windows == WindowMode::kNormal) {
            command.windows = WindowMode::kPassive;
        }
        at = end;
    }
    return command;
}

} // namespace

LaunchCommand ParseLaunchCommand(const std::wstring& commandLine) {
    std::wstring switches = commandLine.substr(ProgramNameEnd(commandLine));
    LaunchCommand command;
    bool hasTail = false;
    if (const size_t separator = switches.find(kTailSeparator); separator != std::wstring::npos) {
        command.tail = switches.substr(separator + std::size(kTailSeparator) - 1);
        switches.resize(separator);
        hasTail = true;
    } else if (switches.size() >= std::size(kTailSeparatorAtEnd) - 1 &&
               switches.compare(switches.size() - (std::size(kTailSeparatorAtEnd) - 1), std::wstring::npos,
                                kTailSeparatorAtEnd) == 0) {
        switches.resize(switches.size() - (std::size(kTailSeparatorAtEnd) - 1));
        hasTail = true;
    }
    const std::optional<std::vector<std::wstring>> words = SplitWords(switches);
    if (!words) {
        return Invalid(switches);
    }
    bool quiet = false;
    bool passive = false;
    bool log = false;
    for (size_t i = 0; i < words->size(); ++i) {
        const std::optional<std::wstring> name = SwitchName((*words)[i]);
        bool* seen = nullptr;
        if (!name) {
            return Invalid(switches); // a word that is no switch
        }
        if (*name == L"quiet") {
            seen = &quiet;
        } else if (*name == L"passive") {
            seen = &passive;
        } else if (*name == L"log") {
            seen = &log;
            // The file is the next word; one starting with '/' is a forgotten file, not a path.
            if (i + 1 == words->size() || (*words)[i + 1].empty() || (*words)[i + 1][0] == L'/') {
                return Invalid(switches);
            }
            command.logPath = (*words)[++i];
        } else if ((*name == L"?" || *name == L"help") && words->size() == 1 && !hasTail) {
            command.help = true;
            return command;
        } else {
            return Invalid(switches);
        }
        if (*seen) {
            return Invalid(switches); // given twice
        }
        *seen = true;
    }
    if (quiet && passive) {
        return Invalid(switches);
    }
    command.windows = quiet ? WindowMode::kQuiet : passive ? WindowMode::kPassive : WindowMode::kNormal;
    return command;
}

std::wstring JoinProgramArguments(const std::wstring& packaged, const std::wstring& tail) {
    if (packaged.empty() || tail.empty()) {
        return packaged + tail;
    }
    return packaged + L" " + tail;
}

std::wstring CommandLineHelp(const std::wstring& programFileName) {
    return programFileName + L" [/quiet | /passive] [/log FILE] [-- ARGUMENTS]\r\n\r\n"
                             L"/quiet\tShows no window.\r\n"
                             L"/passive\tShows the progress only, no message.\r\n"
                             L"/log FILE\tAppends a log of the launch to FILE.\r\n"
                             L"-- ARGUMENTS\tPassed on to the program after its own arguments.";
}
