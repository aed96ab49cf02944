/*
 * Runs the packager's keygen twice, once in the clear and once encrypted, and keeps the paths and
 * any error text until the process ends. Both runs start before either is waited for, so the slow
 * generation overlaps.
 */
#include "keygen_keys.h"

#include <cstdlib>

#include "pack_tool_runner.h"
#include "tests/package/test_files.h"

namespace fs = std::filesystem;

namespace {

KeygenKeys MakeKeys(const ScratchFolder& folder) {
    KeygenKeys keys = {folder.Path("clear.pem"), folder.Path("encrypted.pem"), ""};
    const fs::path clearRun = folder.Path("clear-run");
    const fs::path encryptedRun = folder.Path("encrypted-run");
    fs::create_directories(clearRun);
    fs::create_directories(encryptedRun);
    // The passphrase goes through the environment, so it must be set before the encrypted run
    // starts; the command line carries just the variable's name.
    setenv("TARNWICK_TEST_KEYGEN_PASSPHRASE", kKeygenPassphrase, 1);
    const pid_t clear = StartTool({"keygen", "--quiet", keys.clear.string()}, clearRun);
    const pid_t encrypted = StartTool(
        {"keygen", "--quiet", "--passphrase-env", "TARNWICK_TEST_KEYGEN_PASSPHRASE", keys.encrypted.string()},
        encryptedRun);
    unsetenv("TARNWICK_TEST_KEYGEN_PASSPHRASE");
    for (const auto& [pid, run] : {std::pair{clear, clearRun}, std::pair{encrypted, encryptedRun}}) {
        const Outcome made = FinishTool(pid, run);
        if (made.status != 0) {
            keys.failure += "keygen exit " + std::to_string(made.status) + ": " + made.err;
        }
    }
    return keys;
}

} // namespace

const KeygenKeys& KeysMadeByKeygen() {
    static const ScratchFolder folder;
    // Declared after folder, so it is made after the folder exists and destroyed before it.
    static const KeygenKeys keys = MakeKeys(folder);
    return keys;
}
