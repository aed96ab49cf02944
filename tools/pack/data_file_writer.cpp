#include "tools/pack/data_file_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/aes_drbg.h"
#include "package/data_file.h"
#include "package/file_io.h"
#include "package/header_block.h"
#include "package/opened_block_writer.h"
#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/progress.h"
#include "tools/pack/system_random.h"
#include "tools/pack/temporary_file.h"

namespace {

constexpr uint32_t kPieceSize = 65536; // a multiple of 16: the keystream runs on between pieces

// Reads the whole archive in pieces, hashing it; with a generator, also masks each piece and writes
// it to output. Returns the length read.
uint64_t StreamArchive(FileHandle archive, const std::string& archivePath, uint64_t expectedLength,
                       const EngineFactory& factory, AES_DRBG* generator, TemporaryFile* output,
                       uint8_t* digest, const char* task) {
    std::vector<uint8_t> buffer(kPieceSize);
    const std::shared_ptr<SHA256> sha = factory.CreateSHA256();
    Progress progress(task, expectedLength);
    uint64_t total = 0;
    for (;;) {
        ThrowIfInterrupted();
        // Short reads would put a piece boundary off the 16-byte grid; fill each piece completely.
        uint32_t filled = 0;
        // ReadSome may return less than asked, and 0 means the end. A 70000-byte archive gives
        // pieces of 65536 and 4464 bytes, so only the last one can be short.
        while (filled < kPieceSize) {
            const size_t more = ReadSome(archive, buffer.data() + filled, kPieceSize - filled, archivePath);
            if (more == 0) {
                break;
            }
            filled += static_cast<uint32_t>(more);
        }
        if (filled == 0) {
            break;
        }
        // Hashing comes before masking, which overwrites the buffer in place. Both passes thus
        // digest the plain archive and their results can be compared.
        sha->Update(buffer.data(), static_cast<int32_t>(filled));
        if (generator != nullptr) {
            generator->XorKeystream(buffer.data(), static_cast<int32_t>(filled));
            output->Write(buffer.data(), filled);
        }
        total += filled;
        // Capped because a file that grows while it is read would push the progress past its
        // total.
        progress.Advance(std::min(total, expectedLength));
    }
    sha->Final(digest);
    return total;
}

} // namespace

void WriteDataFile(const std::string& archivePath, const DataFileTexts& texts, const PrivateKey& key,
                   const EngineFactory& factory, const std::string& outPath) {
    uint64_t archiveSize = 0;
    const PackagerFile archive = OpenRegularFile(archivePath, archiveSize);

    OpenedBlockContent content;
    content.program = texts.program;
    content.arguments = texts.arguments;
    content.dataFileName = texts.dataFileName;
    content.payloadLength = StreamArchive(archive.get(), archivePath, archiveSize, factory, nullptr, nullptr,
                                          content.payloadDigest, "digest");

    uint8_t keystreamKey[DataFile::kKeySize];
    uint8_t filler[DataFile::kHeaderBlockSize];
    FillRandom(keystreamKey, sizeof(keystreamKey));
    FillRandom(filler, sizeof(filler));
    uint8_t opened[DataFile::kHeaderBlockSize];
    WriteOpenedBlock(content, keystreamKey, filler, factory, opened);
    uint8_t headerBlock[DataFile::kHeaderBlockSize];
    PrivateRsa(key, opened, headerBlock);
    // Opened again as a launcher opens it, before anything is written: a fault in the key or the
    // library must not leave a data file that no launcher accepts.
    if (OpenRsaBlock(headerBlock, PublicHalf(key)) != std::vector<uint8_t>(opened, opened + sizeof(opened))) {
        throw PackError("the header block made with the private key does not open with its public key; "
                        "nothing was written");
    }

    TemporaryFile out(outPath);
    out.Write(headerBlock, sizeof(headerBlock));
    AES_DRBG generator(factory, keystreamKey);
    generator.counter = DataFile::kPayloadFirstCounter;
    SeekTo(archive.get(), 0, archivePath);
    uint8_t copiedDigest[DataFile::kDigestSize];
    const uint64_t copied = StreamArchive(archive.get(), archivePath, content.payloadLength, factory,
                                          &generator, &out, copiedDigest, "write");
    // The header is already signed over the first pass; a file that changed since must not pass.
    if (copied != content.payloadLength ||
        !std::equal(copiedDigest, copiedDigest + DataFile::kDigestSize, content.payloadDigest)) {
        throw PackError(archivePath + " changed while it was being packed");
    }
    out.Commit();
}
