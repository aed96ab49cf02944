#include <cstdio>

#include "tools/pack/command_line.h"
#include "tools/pack/commands.h"
#include "tools/pack/key_fingerprint.h"
#include "tools/pack/key_options.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/progress.h"
#include "tools/pack/rsa_keys.h"

namespace {

constexpr char kHelp[] =
    "usage: tarnwick-pack keygen [--passphrase-file FILE | --passphrase-env VAR] [--quiet] OUT\n\n"
    "Makes an 8192-bit RSA key pair (exponent 65537) for packing: OUT, the private key (PKCS#8 PEM,\n"
    "mode 0600), and the public key (PEM) to build into the launcher (TARNWICK_PUBLIC_KEY), named\n"
    "like OUT with .pem replaced by .pub.pem (key.pem -> key.pub.pem; other names get .pub.pem added).\n"
    "Neither file may exist yet; the folder is checked before the generation, which takes a while.\n"
    "Prints both paths and the key's fingerprint (SHA-256 of the key as the launcher stores it).\n\n"
    "  --passphrase-file FILE  encrypt the private key (AES-256) with the first line of FILE\n"
    "  --passphrase-env VAR    or with the value of the environment variable VAR\n"
    "  --quiet                 no progress, and nothing printed on success\n\n"
    "Without a passphrase option the private key is written unencrypted; keep it in a folder only you\n"
    "can read.\n\n";

} // namespace

int KeygenCommand(const std::vector<std::string>& args) {
    const CommandLine line(args, {kPassphraseOptions[0], kPassphraseOptions[1]}, {"quiet"});
    if (line.HelpWanted()) {
        std::printf("%s%s", kHelp, kExitStatusHelp);
        return 0;
    }
    line.ThrowIfWrong();
    const std::string path = line.Positional(1, "OUT, the private key file to write")[0];
    const std::optional<std::string> passphrase = ChosenPassphrase(line);
    const bool quiet = line.Flag("quiet");
    Progress::SetQuiet(quiet);
    const RsaPublicKey key = GenerateKeyPair(path, passphrase);
    if (!quiet) {
        std::printf("private key: %s%s\npublic key: %s\nfingerprint: %s\n", path.c_str(),
                    passphrase ? " (encrypted)" : "", PublicKeyPathFor(path).c_str(),
                    KeyFingerprint(key).c_str());
    }
    return 0;
}
