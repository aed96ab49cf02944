#pragma once
// What keygen and pack share about the private key: where its passphrase comes from, and warnings
// when the key file can be read by more than its owner or a passphrase was given for a clear key.
#include <optional>
#include <string>

class CommandLine;

// The value options naming the passphrase's source, for the commands' CommandLine.
inline const char* const kPassphraseOptions[] = {"passphrase-file", "passphrase-env"};

// The passphrase given by --passphrase-file FILE (its first line, without the line end) or
// --passphrase-env VAR; none when neither is given (an encrypted key is then asked for on the
// terminal). Throws UsageError for both at once, PackError for an unreadable file, an unset
// variable or an empty passphrase.
std::optional<std::string> ChosenPassphrase(const CommandLine& line);

// Public key files are named KEY.pub.pem (keygen, the development key); the older KEY.pem.pub is
// read all the same, with one line on stderr saying so.
void NoteOtherPublicKeyNaming(const std::string& publicKeyPath);

// One line on stderr when the private key file is readable by its group or by others (on Windows:
// when its DACL lets anyone but its owner, SYSTEM and Administrators read it).
void WarnIfKeyReadableByOthers(const std::string& path);

// One line on stderr when a passphrase was given but the private key file is not encrypted.
void WarnIfPassphraseUnused(const std::string& path, const std::optional<std::string>& passphrase);
