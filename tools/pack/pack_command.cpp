#include <cstdio>
#include <cstring>
#include <memory>

#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/program_type.h"
#include "package/safe_name.h"
#include "tools/pack/archive.h"
#include "tools/pack/case_fold.h"
#include "tools/pack/command_line.h"
#include "tools/pack/commands.h"
#include "tools/pack/data_file_writer.h"
#include "tools/pack/entry_names.h"
#include "tools/pack/key_fingerprint.h"
#include "tools/pack/key_options.h"
#include "tools/pack/launcher_key.h"
#include "tools/pack/name_fault.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/progress.h"
#include "tools/pack/rsa_keys.h"
#include "tools/pack/temporary_file.h"
#include "tools/pack/text_fields.h"
#include "tools/pack/utf16.h"
#include "tools/pack/zip_input.h"

namespace {

constexpr char kHelp[] =
    "usage: tarnwick-pack pack --key KEY --program PATH [--args TEXT] (--name NAME | --exe LAUNCHER.exe)\n"
    "                          --out FILE [--passphrase-file FILE | --passphrase-env VAR]\n"
    "                          [--store | --level N] [--quiet] INPUT\n\n"
    "Writes the data file FILE from INPUT, a folder or a .zip file. A folder is zipped (deflate, UTF-8\n"
    "names, file times kept); a .zip is carried as it is, once it passes every check the launcher makes\n"
    "(its directory, methods, encryption, limits, sizes and CRC-32s). Every entry name must be one the\n"
    "launcher unpacks as it is on Windows: each problem is listed on a line and nothing is written.\n\n"
    "  --key KEY          the private key (from keygen) whose public half the launcher holds; an\n"
    "                     encrypted key's passphrase is asked for once on the terminal (without\n"
    "                     one, the key is refused) unless given by\n"
    "  --passphrase-file FILE  the first line of FILE, or\n"
    "  --passphrase-env VAR    the environment variable VAR\n"
    "  --program PATH     the program to run, relative to the archive's root ('\\' or '/'),\n"
    "                     at most 127 UTF-16 code units\n"
    "  --args TEXT        its arguments, at most 127 UTF-16 code units (default: none)\n"
    "  --exe LAUNCHER.exe the launcher as shipped: Setup.exe looks for Setup_data; the key built into\n"
    "                     it must be the public half of KEY, or nothing is written\n"
    "  --name NAME        or the data file name itself (ends in _data, at most 191 UTF-16 code units)\n"
    "  --out FILE         where to write; ship it under the data file name, beside the launcher\n"
    "  --store            zip a folder without compression (method 0, \"stored\")\n"
    "  --level N          or deflate it at level N, 1 (fastest) to 9 (smallest); default 6\n"
    "  --quiet            no progress, and nothing printed on success\n\n"
    "Options take their value as --opt VALUE or --opt=VALUE; \"--\" ends the options.\n"
    "A symbolic link to a file inside the folder is packed under the link's name; other links are "
    "refused.\n\n";

std::string ChosenDataFileName(const CommandLine& line) {
    const std::optional<std::string> name = line.Option("name");
    const std::optional<std::string> launcher = line.Option("exe");
    // Equal presence means both or neither was given, so one test refuses both cases.
    if (name.has_value() == launcher.has_value()) {
        throw UsageError("give exactly one of --name and --exe");
    }
    return name ? *name : DataFileNameForLauncher(*launcher);
}

// Returns the normalized form of --program that goes into the data file, or throws PackError with
// the reason it cannot be used.
std::wstring ProgramField(const std::string& program) {
    const std::wstring units = TextField(program, DataFile::kMaxProgramUnits, "--program");
    if (units.empty()) {
        throw PackError("--program is empty");
    }
    // The launcher's rule: empty and "." components dropped, as in entry names (".\\x.exe" is x.exe).
    std::wstring fault;
    const std::optional<std::wstring> normalized = NormalizedSafePath(units, &fault);
    if (!normalized) {
        // Reading front() is valid because an empty value was refused above. This case matters
        // only when NormalizedSafePath names no faulty part: "\\x.exe" is then reported as
        // beginning with a separator, anything else as having no name left.
        const bool rooted = units.front() == L'\\' || units.front() == L'/';
        const std::string why = !fault.empty() ? PathFault(fault)
                                : rooted       ? "it begins with a separator, so it leaves the work folder"
                                               : "no name is left once empty and \".\" parts are dropped";
        throw PackError("--program " + program +
                        " is not a relative path of names Windows keeps as they are: " + why);
    }
    return *normalized;
}

// Joins all problems into one PackError, one per line, so that the user can mend them in a single
// pass. An empty list returns normally, which lets callers use this as a checkpoint.
void ThrowProblems(const std::vector<std::string>& problems) {
    if (problems.empty()) {
        return;
    }
    std::string lines;
    for (const std::string& problem : problems) {
        lines += (lines.empty() ? "" : "\n") + problem;
    }
    throw PackError(lines);
}

// Paths that programs which are not long-path aware may fail to open are packed, with a warning.
void WarnAboutNames(const std::vector<EntryName>& names) {
    for (const std::string& warning : EntryNameWarnings(names)) {
        std::fprintf(stderr, "tarnwick-pack: warning: %s\n", warning.c_str());
    }
}

// The names the program is looked for among, once every name passed the checks; problems found
// before (the folder listing's) are refused together with the names' own.
std::vector<std::string> CheckedNames(const std::vector<EntryName>& names,
                                      std::vector<std::string> problems) {
    // The names' problems are appended to those passed in, so one refusal shows both. Warnings
    // come after ThrowProblems, so they appear only for an input that is accepted.
    const std::vector<std::string> nameProblems = EntryNameProblems(names);
    problems.insert(problems.end(), nameProblems.begin(), nameProblems.end());
    ThrowProblems(problems);
    WarnAboutNames(names);
    std::vector<std::string> plain;
    for (const EntryName& name : names) {
        plain.push_back(name.stored);
    }
    return plain;
}

std::vector<std::string> CheckedFolderNames(const FolderListing& listing) {
    std::vector<EntryName> names;
    for (const FolderEntry& entry : listing.entries) {
        names.push_back({entry.name, true});
    }
    // The listing's own problems are passed along rather than thrown earlier, so they are reported
    // together with the faults found in the names.
    return CheckedNames(names, listing.problems);
}

// The names of a .zip that passes every check the launcher's storage makes.
std::vector<std::string> CheckedZipNames(const std::string& zip) {
    const ZipInput input = ReadZipInput(zip);
    // Everything that refuses a .zip arrives in input.problems; unlike CheckedNames, this path
    // does not call EntryNameProblems itself and adds only the warnings.
    ThrowProblems(input.problems);
    std::vector<EntryName> entryNames;
    std::vector<std::string> names;
    for (const ArchiveEntry& entry : input.entries) {
        entryNames.push_back(entry.name);
        names.push_back(entry.name.stored);
    }
    WarnAboutNames(entryNames);
    return names;
}

// The launcher finds its data file by name, in any letter case.
bool SameDataFileName(const std::string& a, const std::string& b) {
    const std::optional<std::wstring> unitsA = Utf8ToUtf16(a);
    const std::optional<std::wstring> unitsB = Utf8ToUtf16(b);
    // Both names must convert to UTF-16 before they are compared. One that does not counts as
    // different, so PackCommand then prints its warning about the name.
    return unitsA && unitsB && FoldCase(*unitsA) == FoldCase(*unitsB);
}

// --store is level 0; neither gives the usual deflate level.
int CompressionLevel(const CommandLine& line) {
    const std::optional<std::string> level = line.Option("level");
    // Tested before --store is honoured, so "--store --level 9" is refused rather than one option
    // silently winning.
    if (level && line.Flag("store")) {
        throw UsageError("give at most one of --store and --level");
    }
    if (line.Flag("store")) {
        return kStoreLevel;
    }
    if (!level) {
        return kDefaultLevel;
    }
    // Exactly one digit is accepted, so "0", "10" and "06" are all refused; storing without
    // compression is asked for with --store. The character '6' then becomes the number 6 by
    // subtracting '0'.
    if (level->size() != 1 || (*level)[0] < '1' || (*level)[0] > '9') {
        throw UsageError("--level " + *level + " is not a deflate level from 1 to 9");
    }
    return (*level)[0] - '0';
}

// The same comparison as inspect --exe makes, before anything is written: a data file for this
// launcher must be signed with the private half of the key built into it.
void CheckKeyMatchesLauncher(const PrivateKey& key, const std::string& keyPath, const std::string& launcher) {
    const RsaPublicKey builtIn = LauncherPublicKey(launcher);
    const RsaPublicKey own = PublicHalf(key);
    // Both the modulus and the exponent must agree, since together they make up the public key.
    // The message shows both fingerprints so that the user can tell which key file belongs to the
    // launcher.
    if (std::memcmp(builtIn.modulus, own.modulus, sizeof own.modulus) != 0 ||
        builtIn.exponent != own.exponent) {
        throw PackError("--key " + keyPath + " (" + KeyFingerprint(own) + ") is not the key built into " +
                        launcher + " (" + KeyFingerprint(builtIn) +
                        "); that launcher would refuse the data file");
    }
}

// Deployment tools run packages as SYSTEM or elevated, where the launcher starts only what it can
// start by the system's own programs, and never a package that brings its own folder of the name
// the program's TEMP takes. The package is still written: an ordinary user's launcher starts it.
void WarnIfNotStartedElevated(const std::string& program, const std::wstring& programUnits,
                              const std::vector<std::string>& names) {
    if (ProgramTypeOf(std::wstring_view(programUnits)) == ProgramType::kOther) {
        std::fprintf(stderr,
                     "tarnwick-pack: warning: --program %s is not started by an elevated or SYSTEM launcher, "
                     "which starts only %s programs (\"Cannot start the process.\")\n",
                     program.c_str(), kTypesStartedElevated);
    }
    for (const std::string& name : names) {
        if (TakesProgramTempFolderName(std::string_view(name))) {
            std::fprintf(stderr,
                         "tarnwick-pack: warning: %s takes the name of the folder that an elevated or SYSTEM "
                         "launcher makes for the program's TEMP, so such a launcher does not start it "
                         "(\"Cannot start the process.\")\n",
                         QuotedName(name).c_str());
            break;
        }
    }
}

} // namespace

int PackCommand(const std::vector<std::string>& args) {
    const CommandLine line(args,
                           {"key", "program", "args", "name", "exe", "out", "level", kPassphraseOptions[0],
                            kPassphraseOptions[1]},
                           {"quiet", "store"});
    if (line.HelpWanted()) {
        std::printf("%s%s", kHelp, kExitStatusHelp);
        return 0;
    }
    line.ThrowIfWrong();
    const std::string input = line.Positional(1, "INPUT, the folder or .zip file to pack")[0];
    const std::string out = line.RequiredOption("out");
    if (out.empty()) {
        throw UsageError("option --out needs a value");
    }
    const std::string program = line.RequiredOption("program");
    const std::string keyPath = line.RequiredOption("key");
    const std::string name = ChosenDataFileName(line);
    const int level = CompressionLevel(line);
    const std::optional<std::string> passphrase = ChosenPassphrase(line);
    const bool quiet = line.Flag("quiet");
    Progress::SetQuiet(quiet);

    DataFileTexts texts;
    texts.program = ProgramField(program);
    texts.arguments = TextField(line.Option("args").value_or(""), DataFile::kMaxArgumentsUnits, "--args");
    texts.dataFileName = DataFileNameField(name);

    if (KindOfPath(out) == PathKind::kFolder) {
        throw PackError("--out " + out + " is a folder");
    }
    const PrivateKey key = LoadPrivateKey(keyPath, passphrase);
    if (const std::optional<std::string> launcher = line.Option("exe")) {
        CheckKeyMatchesLauncher(key, keyPath, *launcher);
    }

    int inputError = 0;
    const PathKind inputKind = KindOfPath(input, &inputError);
    if (inputKind == PathKind::kMissing) {
        throw FileError("read", input, inputError);
    }
    const EngineFactory factory;
    std::unique_ptr<TemporaryFile> zipped;
    std::string archive = input;
    std::vector<std::string> names;
    if (inputKind == PathKind::kFolder) {
        const FolderListing listing = ListFolder(input);
        names = CheckedFolderNames(listing);
        if (!NamesFileEntry(names, program)) {
            throw PackError("--program " + program + " is not a file in " + input);
        }
        zipped = std::make_unique<TemporaryFile>(out);
        ZipFolder(listing.entries, *zipped, level);
        archive = zipped->path();
    } else {
        names = CheckedZipNames(input);
        if (!NamesFileEntry(names, program)) {
            throw PackError("--program " + program + " is not a file in " + input);
        }
    }

    WriteDataFile(archive, texts, key, factory, out);
    if (!quiet) {
        std::printf("wrote %s (data file name %s)\n", out.c_str(), name.c_str());
    }
    // Once the data file is written, so that a refusal stays one line.
    WarnIfNotStartedElevated(program, texts.program, names);
    WarnIfKeyReadableByOthers(keyPath);
    WarnIfPassphraseUnused(keyPath, passphrase);
    if (!SameDataFileName(FileNameOf(out), name)) {
        std::fprintf(
            stderr,
            "tarnwick-pack: warning: %s was packed for the name %s; the launcher refuses it under any "
            "other name, so ship it as %s beside the launcher\n",
            out.c_str(), name.c_str(), name.c_str());
    }
    return 0;
}
