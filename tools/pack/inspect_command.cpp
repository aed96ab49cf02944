#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/file_io.h"
#include "package/header_block.h"
#include "package/opened_block.h"
#include "package/payload_pass.h"
#include "tools/pack/archive.h"
#include "tools/pack/command_line.h"
#include "tools/pack/commands.h"
#include "tools/pack/entry_names.h"
#include "tools/pack/launcher_key.h"
#include "tools/pack/descriptor.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/rsa_keys.h"
#include "tools/pack/text_fields.h"
#include "tools/pack/utf16.h"
#include "tools/pack/zip_input.h"

namespace {

constexpr char kHelp[] =
    "usage: tarnwick-pack inspect (--pub KEY.pub | --exe LAUNCHER.exe) [--name NAME] [--list] FILE\n\n"
    "Checks the data file FILE the way the launcher will: the header block opens with the key, names\n"
    "the data file, and the payload is intact. Prints what it holds, then \"accepted\" or \"refused\".\n\n"
    "  --pub KEY.pub      the public key (from keygen)\n"
    "  --exe LAUNCHER.exe or the key built into that launcher executable (also when it is signed);\n"
    "                     the name checked is then the one the launcher looks for\n"
    "  --name NAME        the data file name to check against (default: FILE's own name)\n"
    "  --list             list the archive (size, time, name) and check its names and the program\n\n";

std::string Hex(const uint8_t* bytes, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

void PrintHeader(const PackageHeader& header)
{
    std::printf("program: %s\n", Utf16ToUtf8(header.program).c_str());
    std::printf("arguments: %s\n", Utf16ToUtf8(header.arguments).c_str());
    std::printf("payload length: %llu\n", static_cast<unsigned long long>(header.payloadLength));
    std::printf("payload digest: %s\n", Hex(header.payloadDigest, sizeof(header.payloadDigest)).c_str());
}

// A file without a name in the temporary folder: nothing to remove, whatever happens.
int NamelessTemporaryFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tarnwick-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        throw FileError("create a file in", pattern.substr(0, pattern.rfind('/')), errno);
    }
    unlink(pattern.c_str());
    return fd;
}

std::string TimeText(time_t time)
{
    struct tm local = {};
    char text[32] = "-";
    if (time != 0 && localtime_r(&time, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

// Lists the archive; true when the launcher would take its names and find the program in it.
bool ListArchive(int plainFd, const PackageHeader& header)
{
    const ZipInput input = ReadZipInput(plainFd, "the archive");
    std::vector<std::string> plain;
    for (const ArchiveEntry& entry : input.entries) {
        std::printf("%12llu  %s  %s\n", static_cast<unsigned long long>(entry.size), TimeText(entry.modified).c_str(),
                    Printable(entry.name.stored).c_str());
        plain.push_back(entry.name.stored);
    }
    std::printf("%zu entries\n", input.entries.size());
    for (const std::string& problem : input.problems) {
        std::printf("refused: %s\n", problem.c_str());
    }
    const std::string program = Utf16ToUtf8(header.program);
    const bool programFound = NamesFileEntry(plain, program);
    if (!programFound) {
        std::printf("program: %s is not a file in the archive\n", program.c_str());
    }
    return input.problems.empty() && programFound;
}

} // namespace

int InspectCommand(const std::vector<std::string>& args)
{
    const CommandLine line(args, {"pub", "exe", "name"}, {"list"});
    if (line.HelpWanted()) {
        std::printf("%s%s", kHelp, kExitStatusHelp);
        return 0;
    }
    line.ThrowIfWrong();
    const std::string path = line.Positional(1, "FILE, the data file to check")[0];
    const std::optional<std::string> publicKeyPath = line.Option("pub");
    const std::optional<std::string> launcher = line.Option("exe");
    if (publicKeyPath.has_value() == launcher.has_value()) {
        throw UsageError("give exactly one of --pub and --exe");
    }
    const std::string name = line.Option("name").value_or(launcher ? DataFileNameForLauncher(*launcher)
                                                                    : path.substr(path.rfind('/') + 1));
    const std::wstring dataFileName = TextField(name, SIZE_MAX, "--name");
    const RsaPublicKey key = launcher ? LauncherPublicKey(*launcher) : LoadPublicKey(*publicKeyPath);

    uint64_t fileSize = 0;
    const Descriptor file = OpenRegularFile(path, fileSize);
    uint8_t headerBlock[DataFile::kHeaderBlockSize];
    if (!ReadExact(file.get(), headerBlock, sizeof(headerBlock))) {
        std::printf("refused: shorter than a header block\n");
        return 1;
    }

    // The verdict comes from the launcher's own entry; the pieces below only explain a refusal.
    const EngineFactory factory;
    PackageHeader header;
    std::shared_ptr<AES_DRBG> generator = OpenHeaderBlock(headerBlock, key, &factory, dataFileName, header);
    const bool nameMatches = generator != nullptr;
    if (!generator) {
        std::vector<uint8_t> opened = OpenRsaBlock(headerBlock, key);
        std::wstring storedName;
        generator = UnmaskOpenedBlock(opened.data(), &factory, header, storedName);
        if (!generator) {
            std::printf("refused: the header block was not made with this key, or is damaged\n");
            return 1;
        }
        PrintHeader(header);
        std::printf("stored name: %s (does not match %s)\n", Utf16ToUtf8(storedName).c_str(), name.c_str());
    } else {
        PrintHeader(header);
        std::printf("stored name: matches %s\n", name.c_str());
    }

    const Descriptor plain(line.Flag("list") ? NamelessTemporaryFile() : -1);
    const bool payloadIntact =
        RunPayloadPass(&factory, header, generator, file.get(), plain.get() >= 0 ? plain.get() : kNoFile);
    std::printf("payload: %s\n", payloadIntact ? "intact" : "damaged or truncated");
    bool archiveTaken = true;
    if (payloadIntact && plain.get() >= 0) {
        archiveTaken = ListArchive(plain.get(), header);
    }
    const bool accepted = nameMatches && payloadIntact && !header.program.empty() && archiveTaken;
    if (header.program.empty()) {
        std::printf("program: empty, which the launcher refuses\n");
    }
    std::printf("%s\n", accepted ? "accepted" : "refused");
    return accepted ? 0 : 1;
}
