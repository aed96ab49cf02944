#include <cstdio>

#include "tools/pack/command_line.h"
#include "tools/pack/commands.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/progress.h"
#include "tools/pack/rsa_keys.h"

namespace {

constexpr char kHelp[] =
    "usage: tarnwick-pack keygen [--quiet] OUT\n\n"
    "Makes an 8192-bit RSA key pair (exponent 65537) for packing: OUT, the private key (PKCS#8 PEM,\n"
    "mode 0600), and OUT.pub, the public key (PEM) to build into the launcher (TARNWICK_PUBLIC_KEY).\n"
    "Neither file may exist yet; the folder is checked before the generation, which takes a while.\n\n"
    "  --quiet   no progress\n\n";

} // namespace

int KeygenCommand(const std::vector<std::string>& args)
{
    const CommandLine line(args, {}, {"quiet"});
    if (line.HelpWanted()) {
        std::printf("%s%s", kHelp, kExitStatusHelp);
        return 0;
    }
    line.ThrowIfWrong();
    const std::string path = line.Positional(1, "OUT, the private key file to write")[0];
    Progress::SetQuiet(line.Flag("quiet"));
    GenerateKeyPair(path);
    std::printf("private key: %s\npublic key: %s.pub\n", path.c_str(), path.c_str());
    return 0;
}
