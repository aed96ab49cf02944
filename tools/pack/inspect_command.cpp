#include <cstdint>
#include <cstdio>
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
#include "tools/pack/command_line.h"
#include "tools/pack/commands.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/rsa_keys.h"
#include "tools/pack/text_fields.h"
#include "tools/pack/utf16.h"

namespace {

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

struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
};

} // namespace

int InspectCommand(const std::vector<std::string>& args)
{
    const CommandLine line(args, {"pub", "name"});
    if (line.Positional().size() != 1) {
        throw PackError("usage: tarnwick-pack inspect --pub KEY.pub [--name NAME] FILE");
    }
    const std::string path = line.Positional()[0];
    const std::string name = line.Option("name").value_or(path.substr(path.rfind('/') + 1));
    const std::wstring dataFileName = TextField(name, SIZE_MAX, "--name");
    const RsaPublicKey key = LoadPublicKey(line.RequiredOption("pub"));

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw PackError("cannot read " + path);
    }
    const FdCloser closer{fd};
    // A folder opens like a file here, and its failed read would pass for a short data file.
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw PackError("cannot read " + path + ": not a file");
    }
    uint8_t headerBlock[DataFile::kHeaderBlockSize];
    if (!ReadExact(fd, headerBlock, sizeof(headerBlock))) {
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

    const bool payloadIntact = RunPayloadPass(&factory, header, generator, fd, kNoFile);
    std::printf("payload: %s\n", payloadIntact ? "intact" : "damaged or truncated");
    const bool accepted = nameMatches && payloadIntact && !header.program.empty();
    if (header.program.empty()) {
        std::printf("program: empty, which the launcher refuses\n");
    }
    std::printf("%s\n", accepted ? "accepted" : "refused");
    return accepted ? 0 : 1;
}
