#include "tools/pack/command_line.h"

#include <algorithm>

#include "tools/pack/pack_error.h"

CommandLine::CommandLine(const std::vector<std::string>& args, const std::vector<std::string>& allowedOptions)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional_.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        if (std::find(allowedOptions.begin(), allowedOptions.end(), name) == allowedOptions.end()) {
            throw PackError("unknown option " + arg);
        }
        if (i + 1 >= args.size()) {
            throw PackError("option " + arg + " needs a value");
        }
        if (!options_.emplace(name, args[++i]).second) {
            throw PackError("option " + arg + " given twice");
        }
    }
}

std::optional<std::string> CommandLine::Option(const std::string& name) const
{
    const auto it = options_.find(name);
    if (it == options_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string CommandLine::RequiredOption(const std::string& name) const
{
    const std::optional<std::string> value = Option(name);
    if (!value) {
        throw PackError("missing --" + name);
    }
    return *value;
}
