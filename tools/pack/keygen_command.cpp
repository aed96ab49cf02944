#include <cstdio>
#include <unistd.h>

#include "tools/pack/commands.h"
#include "tools/pack/command_line.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/rsa_keys.h"

int KeygenCommand(const std::vector<std::string>& args)
{
    const CommandLine line(args, {});
    if (line.Positional().size() != 1) {
        throw PackError("usage: tarnwick-pack keygen OUT");
    }
    const std::string path = line.Positional()[0];
    if (isatty(STDERR_FILENO)) {
        std::fprintf(stderr, "making an 8192-bit RSA key pair (this takes a while)...\n");
    }
    GenerateKeyPair(path);
    std::printf("private key: %s\npublic key: %s.pub\n", path.c_str(), path.c_str());
    return 0;
}
