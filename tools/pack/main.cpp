// tarnwick-pack: makes key pairs, writes data files for the launcher, and checks them. The process's
// entry point is the platform's (entry_posix.cpp, entry_windows.cpp).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/pack/commands.h"
#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  tarnwick-pack keygen [--passphrase-file FILE | --passphrase-env VAR] [--quiet] OUT\n"
    "  tarnwick-pack pack --key KEY --program PATH [--args TEXT] (--name NAME | --exe LAUNCHER.exe)\n"
    "                     --out FILE [--passphrase-file FILE | --passphrase-env VAR]\n"
    "                     [--store | --level N] [--quiet] INPUT\n"
    "  tarnwick-pack inspect (--pub KEY.pub | --exe LAUNCHER.exe) [--name NAME] [--list] [--json] FILE\n"
    "  tarnwick-pack COMMAND --help      what one command does and takes (also: help COMMAND)\n"
    "  tarnwick-pack --version\n\n"
    "Options take their value as --opt VALUE or --opt=VALUE; \"--\" ends the options.\n";

constexpr char kAbout[] =
    "tarnwick-pack writes the data file that the Tarnwick launcher (Setup.exe) unpacks and runs, and\n"
    "checks one the way the launcher will.\n\n"
    "  keygen    make an 8192-bit RSA key pair for packing\n"
    "  pack      write a data file from a folder or a .zip file\n"
    "  inspect   check a data file against a public key or a built launcher\n\n";

// Each line of a message gets its own prefix, so a PackError that lists several problems stays
// readable. For "a\nb" the slices are 0 to 1 and 2 to 3. A last line without a newline ends at
// size(), and a trailing newline adds no blank line.
void PrintLines(const std::string& message) {
    size_t start = 0;
    while (start < message.size()) {
        const size_t end = std::min(message.find('\n', start), message.size());
        std::fprintf(stderr, "tarnwick-pack: %s\n", message.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// Commands receive only the arguments after their own name. An unknown name throws UsageError,
// which PackagerMain turns into exit status 2.
int Run(const std::string& command, const std::vector<std::string>& args) {
    if (command == "keygen") {
        return KeygenCommand(args);
    }
    if (command == "pack") {
        return PackCommand(args);
    }
    if (command == "inspect") {
        return InspectCommand(args);
    }
    throw UsageError("unknown command " + command);
}

} // namespace

// Kept outside the unnamed namespace because PackCommand prints it after its own help as well. The
// statuses listed must stay in step with the returns in PackagerMain.
const char kExitStatusHelp[] =
    "exit status: 0 success; 1 the work failed (for inspect: the file is refused); 2 usage error;\n"
#ifdef _WIN32
    "130 interrupted by Ctrl+C or Ctrl+Break, 129 when the console is closed (temporary files are\n"
    "removed first).\n";
#else
    "130, 143, 129 interrupted by SIGINT, SIGTERM, SIGHUP (temporary files are removed first).\n";
#endif

// Returns the process's exit status. Exceptions derived from std::exception that a command throws
// end here as lines on stderr.
int PackagerMain(const std::vector<std::string>& args) {
    InstallInterruptHandlers();
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // "help COMMAND" is "COMMAND --help".
    const bool helpForCommand = args.size() == 2 && args[0] == "help";
    // "help pack" takes "pack" from args[1] and runs it with --help alone; a plain "help" stays in
    // args[0] and gets the general text below.
    const std::string& command = helpForCommand ? args[1] : args[0];
    if (helpForCommand) {
        try {
            return Run(command, {"--help"});
        } catch (const UsageError& error) {
            PrintLines(std::string(error.what()) + " (see tarnwick-pack --help)");
            return 2;
        }
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::printf("%s%s\n%s", kAbout, kUsage, kExitStatusHelp);
        return 0;
    }
    if (command == "--version") {
        std::printf("tarnwick-pack %s\n", TARNWICK_VERSION);
        return 0;
    }
    // UsageError derives from PackError and so from std::exception, so its handler must stand
    // before the general one, or a wrong command line would exit with 1 instead of 2.
    try {
        return Run(command, std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const Interrupted& interrupted) {
        PrintLines("interrupted; temporary files removed");
        // The shell convention for a signal: SIGINT is 2, giving 130, and SIGTERM is 15, giving
        // 143.
        return 128 + interrupted.signal();
    } catch (const UsageError& error) {
        // Only a known command is named in the pointer to --help; after a mistyped one the hint is
        // the general "tarnwick-pack --help".
        const bool known = command == "keygen" || command == "pack" || command == "inspect";
        PrintLines(std::string(error.what()) + " (see tarnwick-pack " + (known ? command + " " : "") +
                   "--help)");
        return 2;
    } catch (const std::exception& error) {
        PrintLines(error.what());
        return 1;
    }
}
