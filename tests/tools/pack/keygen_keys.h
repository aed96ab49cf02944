#pragma once
// Key pairs made by tarnwick-pack keygen itself, as a new publisher makes them: one in the clear, one
// encrypted under kKeygenPassphrase. 8192-bit generation takes about 30 s, so both are made once per
// test binary, side by side, and removed when it ends.
#include <filesystem>
#include <string>

inline const char kKeygenPassphrase[] = "correct horse";

struct KeygenKeys {
    std::filesystem::path clear;     // its public key: clear.pub.pem
    std::filesystem::path encrypted; // its public key: encrypted.pub.pem
    std::string failure;             // keygen's stderr when it did not make both; empty when it did
};

const KeygenKeys& KeysMadeByKeygen();
