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

// What may follow /log: a word that is there and does not start with '/', since one that does is a
// forgotten file, not a path.
bool IsLogFile(const std::vector<std::wstring>& words, size_t at) {
    return at < words.size() && !words[at].empty() && words[at][0] != L'/';
}

// The words that can be read whole: all of them when the quotes pair, else those before the word
// that holds the quote left open (the last one), as long as what comes before it pairs.
std::vector<std::wstring> ReadableWords(const std::wstring& switches) {
    if (std::optional<std::vector<std::wstring>> words = SplitWords(switches)) {
        return *words;
    }
    const size_t open = switches.rfind(L'"');
    size_t start = open;
    while (start > 0 && !IsBlank(switches[start - 1])) {
        --start;
    }
    return SplitWords(switches.substr(0, start)).value_or(std::vector<std::wstring>());
}

// The log of a refused line: the FILE of its one /log, when that is there whole; nothing when /log is
// not given, given twice, or not followed by a file.
std::wstring ReadableLogPath(const std::wstring& switches) {
    const std::vector<std::wstring> words = ReadableWords(switches);
    std::wstring path;
    bool seen = false;
    for (size_t i = 0; i < words.size(); ++i) {
        if (SwitchName(words[i]) != L"log") {
            continue;
        }
        if (seen || !IsLogFile(words, i + 1)) {
            return L"";
        }
        seen = true;
        path = words[++i];
    }
    return path;
}

// A refused line still asks for no box when /quiet or /passive is on it anywhere: the caller that
// wrote it expects no window. Words are only split at blanks here, since the line may not split.
LaunchCommand Invalid(const std::wstring& switches, std::wstring problem) {
    LaunchCommand command;
    command.valid = false;
    command.problem = std::move(problem);
    command.logPath = ReadableLogPath(switches);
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
        return Invalid(switches, L"a quote is not closed");
    }
    bool quiet = false;
    bool passive = false;
    bool log = false;
    bool noRestart = false;
    for (size_t i = 0; i < words->size(); ++i) {
        const std::wstring& word = (*words)[i];
        const std::optional<std::wstring> name = SwitchName(word);
        bool* seen = nullptr;
        if (!name) {
            return Invalid(switches, L"not a switch: " + word);
        }
        if (*name == L"quiet") {
            seen = &quiet;
        } else if (*name == L"passive") {
            seen = &passive;
        } else if (*name == L"norestart") {
            seen = &noRestart;
        } else if (*name == L"log") {
            seen = &log;
            if (!IsLogFile(*words, i + 1)) {
                return Invalid(switches, word + L" without a FILE");
            }
            command.logPath = (*words)[++i];
        } else if (*name == L"?" || *name == L"help") {
            if (words->size() != 1 || hasTail) {
                return Invalid(switches, word + L" must be given alone");
            }
            command.help = true;
            return command;
        } else {
            return Invalid(switches, L"unknown switch " + word);
        }
        if (*seen) {
            return Invalid(switches, word + L" given twice");
        }
        *seen = true;
    }
    if (quiet && passive) {
        return Invalid(switches, L"/quiet and /passive together");
    }
    command.windows = quiet ? WindowMode::kQuiet : passive ? WindowMode::kPassive : WindowMode::kNormal;
    command.noRestart = noRestart;
    return command;
}

std::wstring JoinProgramArguments(const std::wstring& packaged, const std::wstring& tail) {
    if (packaged.empty() || tail.empty()) {
        return packaged + tail;
    }
    return packaged + L" " + tail;
}

std::wstring CommandLineHelp(const std::wstring& programFileName) {
    return programFileName +
           L" [/quiet | /passive] [/norestart] [/log FILE] [-- ARGUMENTS]\r\n\r\n"
           L"/quiet\tShows no window.\r\n"
           L"/passive\tShows the progress only, no message.\r\n"
           L"/norestart\tAccepted: the launcher never restarts; 3010 and 1641 are passed on.\r\n"
           L"/log FILE\tAppends a log of the launch to FILE.\r\n"
           L"-- ARGUMENTS\tPassed on to the program after its own arguments.";
}
