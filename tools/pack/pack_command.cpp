#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/safe_name.h"
#include "tools/pack/archive.h"
#include "tools/pack/case_fold.h"
#include "tools/pack/command_line.h"
#include "tools/pack/commands.h"
#include "tools/pack/data_file_writer.h"
#include "tools/pack/entry_names.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/progress.h"
#include "tools/pack/rsa_keys.h"
#include "tools/pack/temporary_file.h"
#include "tools/pack/text_fields.h"
#include "tools/pack/utf16.h"
#include "tools/pack/zip_input.h"

namespace {

constexpr char kHelp[] =
    "usage: tarnwick-pack pack --key KEY --program PATH [--args TEXT] (--name NAME | --exe LAUNCHER.exe)\n"
    "                          --out FILE [--quiet] INPUT\n\n"
    "Writes the data file FILE from INPUT, a folder or a .zip file. A folder is zipped (deflate, UTF-8\n"
    "names, file times kept); a .zip is carried as it is, once it passes every check the launcher makes\n"
    "(its directory, methods, encryption, limits, sizes and CRC-32s). Every entry name must be one the\n"
    "launcher unpacks as it is on Windows: each problem is listed on a line and nothing is written.\n\n"
    "  --key KEY          the private key (from keygen) whose public half the launcher holds\n"
    "  --program PATH     the program to run, relative to the archive's root ('\\' or '/'),\n"
    "                     at most 127 UTF-16 code units\n"
    "  --args TEXT        its arguments, at most 127 UTF-16 code units (default: none)\n"
    "  --exe LAUNCHER.exe the launcher's file name as shipped: Setup.exe looks for Setup_data\n"
    "  --name NAME        or the data file name itself (ends in _data, at most 191 UTF-16 code units)\n"
    "  --out FILE         where to write; ship it under the data file name, beside the launcher\n"
    "  --quiet            no progress\n\n"
    "Options take their value as --opt VALUE or --opt=VALUE; \"--\" ends the options.\n"
    "A symbolic link to a file inside the folder is packed under the link's name; other links are refused.\n\n";

std::string ChosenDataFileName(const CommandLine& line)
{
    const std::optional<std::string> name = line.Option("name");
    const std::optional<std::string> launcher = line.Option("exe");
    if (name.has_value() == launcher.has_value()) {
        throw UsageError("give exactly one of --name and --exe");
    }
    return name ? *name : DataFileNameForLauncher(*launcher);
}

std::wstring ProgramField(const std::string& program)
{
    const std::wstring units = TextField(program, DataFile::kMaxProgramUnits, "--program");
    if (units.empty()) {
        throw PackError("--program is empty");
    }
    if (!IsSafeRelativePath(units)) {
        throw PackError("--program " + program +
                        " is not a relative path of names Windows keeps as they are (no root, drive, \"..\", "
                        "device name, trailing dot or space, or any of < > : \" | ? *)");
    }
    return units;
}

void ThrowProblems(const std::vector<std::string>& problems)
{
    if (problems.empty()) {
        return;
    }
    std::string lines;
    for (const std::string& problem : problems) {
        lines += (lines.empty() ? "" : "\n") + problem;
    }
    throw PackError(lines);
}

// The names the program is looked for among, once every name passed the checks; problems found
// before (the folder listing's) are refused together with the names' own.
std::vector<std::string> CheckedNames(const std::vector<EntryName>& names, std::vector<std::string> problems)
{
    const std::vector<std::string> nameProblems = EntryNameProblems(names);
    problems.insert(problems.end(), nameProblems.begin(), nameProblems.end());
    ThrowProblems(problems);
    std::vector<std::string> plain;
    for (const EntryName& name : names) {
        plain.push_back(name.stored);
    }
    return plain;
}

std::vector<std::string> CheckedFolderNames(const FolderListing& listing)
{
    std::vector<EntryName> names;
    for (const FolderEntry& entry : listing.entries) {
        names.push_back({entry.name, true});
    }
    return CheckedNames(names, listing.problems);
}

// The names of a .zip that passes every check the launcher's storage makes.
std::vector<std::string> CheckedZipNames(const std::string& zip)
{
    const ZipInput input = ReadZipInput(zip);
    ThrowProblems(input.problems);
    std::vector<std::string> names;
    for (const ArchiveEntry& entry : input.entries) {
        names.push_back(entry.name.stored);
    }
    return names;
}

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The launcher finds its data file by name, in any letter case.
bool SameDataFileName(const std::string& a, const std::string& b)
{
    const std::optional<std::wstring> unitsA = Utf8ToUtf16(a);
    const std::optional<std::wstring> unitsB = Utf8ToUtf16(b);
    return unitsA && unitsB && FoldCase(*unitsA) == FoldCase(*unitsB);
}

} // namespace

int PackCommand(const std::vector<std::string>& args)
{
    const CommandLine line(args, {"key", "program", "args", "name", "exe", "out"}, {"quiet"});
    if (line.HelpWanted()) {
        std::printf("%s%s", kHelp, kExitStatusHelp);
        return 0;
    }
    line.ThrowIfWrong();
    const std::string input = line.Positional(1, "INPUT, the folder or .zip file to pack")[0];
    const std::string out = line.RequiredOption("out");
    const std::string program = line.RequiredOption("program");
    const std::string keyPath = line.RequiredOption("key");
    const std::string name = ChosenDataFileName(line);
    Progress::SetQuiet(line.Flag("quiet"));

    DataFileTexts texts;
    texts.program = ProgramField(program);
    texts.arguments = TextField(line.Option("args").value_or(""), DataFile::kMaxArgumentsUnits, "--args");
    texts.dataFileName = DataFileNameField(name);

    struct stat outInfo = {};
    if (stat(out.c_str(), &outInfo) == 0 && S_ISDIR(outInfo.st_mode)) {
        throw PackError("--out " + out + " is a folder");
    }
    const PrivateKey key = LoadPrivateKey(keyPath);

    struct stat inputInfo = {};
    if (stat(input.c_str(), &inputInfo) != 0) {
        throw FileError("read", input, errno);
    }
    const EngineFactory factory;
    std::unique_ptr<TemporaryFile> zipped;
    std::string archive = input;
    if (S_ISDIR(inputInfo.st_mode)) {
        const FolderListing listing = ListFolder(input);
        if (!NamesFileEntry(CheckedFolderNames(listing), program)) {
            throw PackError("--program " + program + " is not a file in " + input);
        }
        zipped = std::make_unique<TemporaryFile>(out);
        ZipFolder(listing.entries, zipped->path());
        archive = zipped->path();
    } else if (!NamesFileEntry(CheckedZipNames(input), program)) {
        throw PackError("--program " + program + " is not a file in " + input);
    }

    WriteDataFile(archive, texts, key, factory, out);
    std::printf("wrote %s (data file name %s)\n", out.c_str(), name.c_str());
    if (!SameDataFileName(FileNameOf(out), name)) {
        std::fprintf(stderr,
                     "tarnwick-pack: warning: %s was packed for the name %s; the launcher refuses it under any "
                     "other name, so ship it as %s beside the launcher\n",
                     out.c_str(), name.c_str(), name.c_str());
    }
    return 0;
}
