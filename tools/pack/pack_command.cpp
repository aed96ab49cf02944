#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "tools/pack/archive.h"
#include "tools/pack/command_line.h"
#include "tools/pack/commands.h"
#include "tools/pack/data_file_writer.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/rsa_keys.h"
#include "tools/pack/temporary_file.h"
#include "tools/pack/text_fields.h"

namespace {

constexpr char kUsage[] =
    "usage: tarnwick-pack pack --key KEY --program PATH [--args TEXT] (--name NAME | --exe LAUNCHER.exe) "
    "--out FILE INPUT";

std::string ChosenDataFileName(const CommandLine& line)
{
    const std::optional<std::string> name = line.Option("name");
    const std::optional<std::string> launcher = line.Option("exe");
    if (name.has_value() == launcher.has_value()) {
        throw PackError("give exactly one of --name and --exe");
    }
    return name ? *name : DataFileNameForLauncher(*launcher);
}

} // namespace

int PackCommand(const std::vector<std::string>& args)
{
    const CommandLine line(args, {"key", "program", "args", "name", "exe", "out"});
    if (line.Positional().size() != 1) {
        throw PackError(kUsage);
    }
    const std::string input = line.Positional()[0];
    const std::string out = line.RequiredOption("out");

    DataFileTexts texts;
    const std::string program = line.RequiredOption("program");
    texts.program = TextField(program, DataFile::kMaxProgramUnits, "--program");
    if (texts.program.empty()) {
        throw PackError("--program is empty");
    }
    texts.arguments = TextField(line.Option("args").value_or(""), DataFile::kMaxArgumentsUnits, "--args");
    const std::string name = ChosenDataFileName(line);
    texts.dataFileName = DataFileNameField(name);

    struct stat outInfo = {};
    if (stat(out.c_str(), &outInfo) == 0 && S_ISDIR(outInfo.st_mode)) {
        throw PackError("--out " + out + " is a folder");
    }
    const PrivateKey key = LoadPrivateKey(line.RequiredOption("key"));

    struct stat inputInfo = {};
    if (stat(input.c_str(), &inputInfo) != 0) {
        throw PackError("cannot read " + input + ": no such file or folder");
    }
    const EngineFactory factory;
    std::unique_ptr<TemporaryFile> zipped;
    std::string archive = input;
    if (S_ISDIR(inputInfo.st_mode)) {
        const std::vector<FolderEntry> entries = ListFolder(input);
        std::vector<std::string> names;
        for (const FolderEntry& entry : entries) {
            names.push_back(entry.name);
        }
        if (!NamesFileEntry(names, program)) {
            throw PackError("--program " + program + " is not a file in " + input);
        }
        zipped = std::make_unique<TemporaryFile>(out);
        ZipFolder(entries, zipped->path());
        archive = zipped->path();
    } else if (!NamesFileEntry(ZipEntryNames(input), program)) {
        throw PackError("--program " + program + " is not a file in " + input);
    }

    WriteDataFile(archive, texts, key, factory, out);
    std::printf("wrote %s (data file name %s)\n", out.c_str(), name.c_str());
    return 0;
}
