#pragma once
// Options of the form "--name value" and positional arguments, checked against what a subcommand
// allows. Throws PackError on an unknown or repeated option, or one without its value.
#include <map>
#include <optional>
#include <string>
#include <vector>

class CommandLine {
public:
    CommandLine(const std::vector<std::string>& args, const std::vector<std::string>& allowedOptions);

    std::optional<std::string> Option(const std::string& name) const;
    std::string RequiredOption(const std::string& name) const;
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    std::map<std::string, std::string> options_;
    std::vector<std::string> positional_;
};
