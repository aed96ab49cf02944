// tarnwick-pack: makes key pairs, writes data files for the launcher, and checks them.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/pack/commands.h"
#include "tools/pack/pack_error.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  tarnwick-pack keygen OUT\n"
    "  tarnwick-pack pack --key KEY --program PATH [--args TEXT] (--name NAME | --exe LAUNCHER.exe) --out FILE INPUT\n"
    "  tarnwick-pack inspect --pub KEY.pub [--name NAME] FILE\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "keygen") {
            return KeygenCommand(args);
        }
        if (command == "pack") {
            return PackCommand(args);
        }
        if (command == "inspect") {
            return InspectCommand(args);
        }
        std::fprintf(stderr, "tarnwick-pack: unknown command %s\n%s", command.c_str(), kUsage);
        return 2;
    } catch (const PackError& error) {
        std::fprintf(stderr, "tarnwick-pack: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarnwick-pack: %s\n", error.what());
        return 1;
    }
}
