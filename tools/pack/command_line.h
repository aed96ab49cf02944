#pragma once
// A subcommand's arguments: options given as "--name value" or "--name=value", flags given as
// "--name", positional arguments, and "--" ending the options. "--help" or "-h" anywhere an option may
// stand asks for the command's help, which wins over every other mistake on the line. Anything else
// wrong (an unknown, repeated or valueless option, a value given to a flag) throws UsageError.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CommandLine {
  public:
    CommandLine(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                const std::vector<std::string>& flags = {});

    bool HelpWanted() const { return helpWanted_; }
    std::optional<std::string> Option(const std::string& name) const;
    std::string RequiredOption(const std::string& name) const;
    bool Flag(const std::string& name) const { return flags_.count(name) != 0; }

    // Exactly count positional arguments, or a UsageError that names the first stray one or says
    // what is missing.
    const std::vector<std::string>& Positional(size_t count, const std::string& what) const;

    // Throws the first mistake found while reading the line, if any; call after checking HelpWanted.
    void ThrowIfWrong() const;

  private:
    std::map<std::string, std::string> options_;
    std::set<std::string> flags_;
    std::vector<std::string> positional_;
    std::string mistake_;
    bool helpWanted_ = false;
};
