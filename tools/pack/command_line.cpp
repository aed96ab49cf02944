/*
 * Sorts a subcommand's arguments into options, flags and positionals in one pass of the
 * constructor, which holds back the first mistake instead of throwing. Callers check HelpWanted,
 * then call ThrowIfWrong, and only then rely on the values, since a line with a mistake is still
 * read to its end and may have filled them in part.
 */
#include "tools/pack/command_line.h"

#include <algorithm>

#include "tools/pack/pack_error.h"

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

CommandLine::CommandLine(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flags) {
    // The first mistake is kept rather than thrown, so that "--help" later on the line still works.
    const auto note = [this](const std::string& mistake) {
        if (mistake_.empty()) {
            mistake_ = mistake;
        }
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as positional; the empty test also guards arg[0].
        // Anything else that starts with '-', even "-5", needs a "--" before it to be positional.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            helpWanted_ = true;
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) {
            note("unknown option " + arg);
            continue;
        }
        const size_t equals = arg.find('=');
        // The first '=' splits the argument: "--level=9" has it at 7, so the name is the 5
        // characters from 2, "level". In "--out=a=b" the value is "a=b".
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const std::string shown = "--" + name;
        if (Contains(flags, name)) {
            // A flag given with a value is not set.
            if (equals != std::string::npos) {
                note("option " + shown + " takes no value");
            } else if (!flags_.insert(name).second) {
                note("option " + shown + " given twice");
            }
            continue;
        }
        if (!Contains(valueOptions, name)) {
            note("unknown option " + shown);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            // "--name=" gives an empty value, which counts as given.
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so in "--out --help" the value is
            // "--help" and no help is asked for. Advancing i keeps it from being read again.
            value = args[++i];
        } else {
            note("option " + shown + " needs a value");
            continue;
        }
        // emplace leaves an existing entry alone, so the first value stays.
        if (!options_.emplace(name, value).second) {
            note("option " + shown + " given twice");
        }
    }
}

void CommandLine::ThrowIfWrong() const {
    if (!mistake_.empty()) {
        throw UsageError(mistake_);
    }
}

std::optional<std::string> CommandLine::Option(const std::string& name) const {
    const auto it = options_.find(name);
    if (it == options_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string CommandLine::RequiredOption(const std::string& name) const {
    const std::optional<std::string> value = Option(name);
    if (!value) {
        throw UsageError("missing --" + name);
    }
    return *value;
}

const std::vector<std::string>& CommandLine::Positional(size_t count, const std::string& what) const {
    if (positional_.size() > count) {
        // With count 1 and the arguments "a b", index 1 names "b", the first one too many.
        throw UsageError("unexpected argument " + positional_[count]);
    }
    if (positional_.size() < count) {
        throw UsageError("missing " + what);
    }
    // The reference is valid as long as this CommandLine lives.
    return positional_;
}
