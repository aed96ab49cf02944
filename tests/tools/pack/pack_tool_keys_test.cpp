// The packager and the keys it is given: the pair check against a launcher before anything is
// written, the warning for a key others can read, passphrases from a file and from the environment
// (keys encrypted by keygen and by the openssl command), run as in CI without a terminal: an encrypted
// key without a passphrase refused before any prompt, a passphrase for a clear key warned about, a
// private key given to inspect --pub named as such; the fingerprint against one computed from
// openssl's own reading of the key, and the output forms: --json read by Python, --store read by
// Python's zipfile, --quiet silent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "keygen_keys.h"
#include "launcher_image.h"
#include "pack_tool_fixture.h"
#include "shell_command.h"
#include "tests/package/openssl_reference.h"
#include "tools/pack/key_fingerprint.h"
#include "tools/pack/rsa_keys.h"

namespace {

namespace fs = std::filesystem;

TEST_F(PackToolTest, KeysPassphrasesAndThePairCheck) {
    const KeygenKeys& made = KeysMadeByKeygen();
    ASSERT_EQ(made.failure, "");
    const std::string clear = made.clear.string();
    const std::string sealed = made.encrypted.string();
    const fs::path readable = scratch.Path("readable.pem");
    fs::copy_file(TEST_PRIVATE_KEY, readable);
    chmod(readable.c_str(), 0644);
    const fs::path encrypted = scratch.Path("encrypted.pem");
    ASSERT_NE(Shell("openssl pkcs8 -topk8 -v2 aes-256-cbc -passout pass:'" + std::string(kKeygenPassphrase) +
                    "' -in " + std::string(TEST_PRIVATE_KEY) + " -out " + Quoted(encrypted)),
              "(failed)");
    const fs::path passFile = scratch.Path("pass.txt");
    std::ofstream(passFile) << kKeygenPassphrase << "\n";
    const fs::path wrongPassFile = scratch.Path("wrong.txt");
    std::ofstream(wrongPassFile) << "battery staple\n";
    setenv("TARNWICK_TEST_PASSPHRASE", kKeygenPassphrase, 1);

    const RsaPublicKey key = LoadPublicKey(TEST_PUBLIC_KEY);
    RsaPublicKey other = key;
    other.modulus[700] ^= 0x01;
    const fs::path matching = scratch.Path("matching/Setup.exe");
    const fs::path mismatched = scratch.Path("mismatched/Setup.exe");
    fs::create_directories(matching.parent_path());
    fs::create_directories(mismatched.parent_path());
    WriteBytes(matching, LauncherImage(key));
    WriteBytes(mismatched, LauncherImage(other));

    const std::string out = dataFile.string();
    const std::string in = input.string();
    const auto pack = [&](const std::string& keyPath, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"pack",           "--key", keyPath, "--program",
                                         "bin\\setup.exe", "--out", out};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(in);
        return args;
    };
    // inspect reads the data file the row before it wrote.
    const auto inspect = [&](const std::string& publicKey) {
        return std::vector<std::string>{"inspect", "--pub", publicKey, "--name", "Setup_data", out};
    };
    const auto line = [](const std::string& text) { return "tarnwick-pack: " + text + "\n"; };
    const auto noTerminal = [&](const std::string& keyPath) {
        return line("the private key " + keyPath +
                    " is encrypted, and there is no terminal to ask for its passphrase: give it with "
                    "--passphrase-file FILE or --passphrase-env VAR");
    };
    const auto unused = [&](const std::string& keyPath) {
        return line("warning: the private key " + keyPath +
                    " is not encrypted; the passphrase given is not used");
    };
    const auto privateForPublic = [&](const std::string& keyPath) {
        return line(keyPath +
                    " is a private key, not a public key; keygen writes the public key beside it as " +
                    PublicKeyPathFor(keyPath));
    };
    const std::string name = "--name";
    const std::string fromFile = "--passphrase-file";
    const std::string fromEnv = "--passphrase-env";
    const struct {
        std::string what;
        std::vector<std::string> args;
        int status;
        std::string err;       // all of stderr
        std::string publicKey; // for a pack that succeeds: the key its data file is inspected with
    } cases[] = {
        {"launcher with the key", pack(TEST_PRIVATE_KEY, {"--exe", matching.string()}), 0, "",
         TEST_PUBLIC_KEY},
        {"launcher with another key", pack(TEST_PRIVATE_KEY, {"--exe", mismatched.string()}), 1,
         line("--key " + std::string(TEST_PRIVATE_KEY) + " (" + KeyFingerprint(key) +
              ") is not the key built into " + mismatched.string() + " (" + KeyFingerprint(other) +
              "); that launcher would refuse the data file"),
         ""},
        // Under Wine a file's DACL is made from its mode: 0644 lets Everyone read it.
        {"key readable by others", pack(readable.string(), {name, "Setup_data"}), 0,
         line("warning: the private key " + readable.string() +
              (ToolIsWindowsBuild()
                   ? " can be read by others (Everyone); let only yourself read it: icacls \"" +
                         readable.string() + "\" /inheritance:r /grant:r \"%USERNAME%:F\""
                   : " can be read by others (mode 644); chmod 600 it")),
         TEST_PUBLIC_KEY},
        {"passphrase from a file", pack(encrypted.string(), {name, "Setup_data", fromFile, passFile}), 0, "",
         TEST_PUBLIC_KEY},
        {"passphrase from the environment",
         pack(encrypted.string(), {name, "Setup_data", fromEnv, "TARNWICK_TEST_PASSPHRASE"}), 0, "",
         TEST_PUBLIC_KEY},
        {"wrong passphrase", pack(encrypted.string(), {name, "Setup_data", fromFile, wrongPassFile}), 1,
         line(encrypted.string() + " is not a PEM private key, or its passphrase is wrong"), ""},
        {"unset variable", pack(encrypted.string(), {name, "Setup_data", fromEnv, "TARNWICK_UNSET_X"}), 1,
         line("the environment variable TARNWICK_UNSET_X (--passphrase-env) is not set or empty"), ""},
        {"encrypted key, no passphrase, no terminal", pack(encrypted.string(), {name, "Setup_data"}), 1,
         noTerminal(encrypted.string()), ""},
        {"keygen's encrypted key, no passphrase, no terminal", pack(sealed, {name, "Setup_data"}), 1,
         noTerminal(sealed), ""},
        {"keygen's encrypted key, passphrase from a file",
         pack(sealed, {name, "Setup_data", fromFile, passFile}), 0, "", PublicKeyPathFor(sealed)},
        {"keygen's encrypted key, passphrase from the environment",
         pack(sealed, {name, "Setup_data", fromEnv, "TARNWICK_TEST_PASSPHRASE"}), 0, "",
         PublicKeyPathFor(sealed)},
        {"keygen's encrypted key, wrong passphrase",
         pack(sealed, {name, "Setup_data", fromFile, wrongPassFile}), 1,
         line(sealed + " is not a PEM private key, or its passphrase is wrong"), ""},
        {"keygen's clear key, no passphrase", pack(clear, {name, "Setup_data"}), 0, "",
         PublicKeyPathFor(clear)},
        {"keygen's clear key given to inspect --pub", inspect(clear), 1, privateForPublic(clear), ""},
        {"keygen's encrypted key given to inspect --pub", inspect(sealed), 1, privateForPublic(sealed), ""},
        {"openssl's encrypted key given to inspect --pub", inspect(encrypted.string()), 1,
         privateForPublic(encrypted.string()), ""},
        {"keygen's clear key, passphrase from a file", pack(clear, {name, "Setup_data", fromFile, passFile}),
         0, unused(clear), PublicKeyPathFor(clear)},
        {"keygen's clear key, passphrase from the environment",
         pack(clear, {name, "Setup_data", fromEnv, "TARNWICK_TEST_PASSPHRASE"}), 0, unused(clear),
         PublicKeyPathFor(clear)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool packs = c.args[0] == "pack";
        if (packs) {
            fs::remove(dataFile);
        }
        const Outcome outcome = Tool(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(outcome.err, c.err);
        // Neither OpenSSL's prompt nor the packager's own: the run has no terminal.
        for (const char* prompt : {"pass phrase", "Passphrase of "}) {
            EXPECT_EQ((outcome.out + outcome.err).find(prompt), std::string::npos) << prompt;
        }
        if (packs) {
            EXPECT_EQ(fs::exists(dataFile), c.status == 0);
        }
        if (packs && c.status == 0) {
            EXPECT_EQ(Tool(inspect(c.publicKey)).status, 0);
        }
    }
    unsetenv("TARNWICK_TEST_PASSPHRASE");
}

TEST_F(PackToolTest, JsonFingerprintStoreAndQuiet) {
    const Outcome quiet =
        Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), "--quiet", input.string()}));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");

    // The fingerprint: SHA-256 over the modulus (1024 bytes) and the exponent (8 bytes, little-endian),
    // computed in Python from what the openssl command reads in the key.
    const std::string expected = Shell(
        "openssl rsa -pubin -noout -modulus -in " + std::string(TEST_PUBLIC_KEY) +
        " | python3 -c \"import sys,hashlib; n=bytes.fromhex(sys.stdin.read().split('=')[1].strip()); "
        "print('SHA256:'+hashlib.sha256(n.rjust(1024,b'\\0')+(65537).to_bytes(8,'little')).hexdigest())\"");
    const fs::path json = scratch.Path("inspect.json");
    const Outcome inspected =
        Tool({"inspect", "--pub", TEST_PUBLIC_KEY, "--list", "--json", dataFile.string()});
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    std::ofstream(json) << inspected.out;
    const std::string parsed = Shell("python3 -c \"import json,sys; r=json.load(open(sys.argv[1])); "
                                     "print(r['accepted'], r['program'], r['key_fingerprint'], "
                                     "sorted(e['name'] for e in r['entries']))\" " +
                                     Quoted(json));
    EXPECT_EQ(parsed, "True bin\\setup.exe " + expected.substr(0, expected.size() - 1) +
                          " ['bin/', 'bin/setup.exe', 'caf\u00e9 \u4e2d.txt', 'empty/']\n");

    // --store zips without compression: the payload, taken out with the reference reader, read by
    // Python's zipfile, holds method 0 (stored) for every entry, where the default deflates.
    for (const auto& [option, methods] : {std::pair<std::string, std::string>{"--store", "[0]\n"},
                                          std::pair<std::string, std::string>{"--level=9", "[0, 8]\n"}}) {
        SCOPED_TRACE(option);
        const Outcome packed =
            Tool(PackArgs({"--name", "Setup_data", "--out", dataFile.string(), option, input.string()}));
        ASSERT_EQ(packed.status, 0) << packed.err;
        ReferenceFile read;
        ASSERT_TRUE(ReferenceRead(ReadBytes(dataFile), TEST_PUBLIC_KEY, read));
        const fs::path zip = scratch.Path("payload.zip");
        WriteBytes(zip, read.payload);
        EXPECT_EQ(
            Shell("python3 -c \"import zipfile,sys; "
                  "print(sorted({i.compress_type for i in zipfile.ZipFile(sys.argv[1]).infolist()}))\" " +
                  Quoted(zip)),
            methods);
    }
}

} // namespace

namespace {

// A key whose numbers disagree is refused when read, each with its reason, before any data file is
// started; the same numbers unaltered, written by the same script, pack. A key whose numbers agree
// but whose p is not prime gets past the reading and makes a header block its public key does not
// open: that is refused before the data file is started. The keys are written by Python from the
// development key (altered_key.py), so the fixture owes nothing to our key-file code.
TEST_F(PackToolTest, KeysWhoseNumbersDisagreeAreRefused) {
    const std::string unopened =
        "the header block made with the private key does not open with its public key; nothing was written";
    const struct {
        const char* field;
        std::string unusable; // why the key is not a usable RSA key; empty: see err
        std::string err;      // all of stderr otherwise; empty with an empty unusable: it packs
    } cases[] = {
        {"none", "", ""},
        {"d", "its private exponent d does not invert e (e*d is not 1 modulo lcm(p-1, q-1))", ""},
        {"p", "its primes p and q do not multiply to its modulus n", ""},
        {"dp", "its CRT exponents are not d mod (p-1) and d mod (q-1)", ""},
        {"dq", "its CRT exponents are not d mod (p-1) and d mod (q-1)", ""},
        {"qinv", "its CRT coefficient is not the inverse of q mod p", ""},
        {"composite-p", "", "tarnwick-pack: " + unopened + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const fs::path key = scratch.Path(std::string("altered-") + c.field + ".pem");
        ASSERT_NE(Shell("python3 " + Quoted(ALTERED_KEY_SCRIPT) + " " + Quoted(TEST_PRIVATE_KEY) + " " +
                        Quoted(key) + " " + c.field),
                  "(failed)");
        chmod(key.c_str(), 0600);
        fs::remove(dataFile);
        const Outcome outcome = Tool({"pack", "--key", key.string(), "--program", "bin\\setup.exe", "--name",
                                      "Setup_data", "--out", dataFile.string(), input.string()});
        if (c.unusable.empty() && c.err.empty()) {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(
                Tool({"inspect", "--pub", TEST_PUBLIC_KEY, "--name", "Setup_data", dataFile.string()}).status,
                0);
            continue;
        }
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.err.empty() ? "tarnwick-pack: " + key.string() +
                                                   " is not a usable RSA key: " + c.unusable + "\n"
                                             : c.err);
        EXPECT_TRUE(fs::is_empty(outFolder));
    }
}

} // namespace
