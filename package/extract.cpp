#include "package/extract.h"

#include <array>
#include <cstdint>
#include <memory>

#include <windows.h>

#include "app/win_holders.h"
#include "app/work_folder.h"
#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/header_block.h"
#include "package/payload_pass.h"
#include "package/unpack.h"

namespace {

bool Fail(std::wstring& errorText, const wchar_t* message) {
    errorText = message;
    return false;
}

// True when some entry of the temporary folder already begins with name.
bool IsNameTaken(const std::wstring& tempPath, const std::wstring& name) {
    WIN32_FIND_DATAW entry;
    const OwnedFind search(FindFirstFileW(JoinPath(tempPath, name + L"*").c_str(), &entry));
    return search.IsOpen();
}

bool RewindToPayload(HANDLE dataFile) {
    LARGE_INTEGER offset;
    offset.QuadPart = DataFile::kHeaderBlockSize;
    return SetFilePointerEx(dataFile, offset, nullptr, FILE_BEGIN) != 0;
}

} // namespace

bool ExtractPackage(const std::wstring& dataFilePath, const std::wstring& dataFileName,
                    const std::wstring& tempPath, const EngineFactory* factory, std::wstring& workFolderPath,
                    std::wstring& commandPath, std::wstring& commandArguments, std::wstring& errorText) {
    // Read sharing only: nobody can write to the file between the two payload passes.
    const OwnedFile dataFile(
        CreateFileW(dataFilePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!dataFile.IsOpen()) {
        return Fail(errorText, kCannotOpenDataFileMessage);
    }

    std::array<uint8_t, DataFile::kHeaderBlockSize> headerBlock;
    DWORD headerRead = 0;
    if (!ReadFile(dataFile.Get(), headerBlock.data(), static_cast<DWORD>(headerBlock.size()), &headerRead,
                  nullptr) ||
        headerRead != headerBlock.size()) {
        return Fail(errorText, kCorruptDataFileMessage);
    }
    PackageHeader header;
    const std::shared_ptr<AES_DRBG> generator =
        OpenHeaderBlock(headerBlock.data(), factory, dataFileName, header);
    if (!generator) {
        return Fail(errorText, kCorruptDataFileMessage);
    }

    // Prove the whole payload before anything is written; then replay the same keystream.
    const uint64_t payloadCounter = generator->counter;
    if (!RunPayloadPass(factory, header, generator, dataFile.Get(), INVALID_HANDLE_VALUE)) {
        return Fail(errorText, kCorruptDataFileMessage);
    }
    generator->counter = payloadCounter;
    // Should the seek fail, the decrypt pass reads the wrong bytes and fails on the digest.
    RewindToPayload(dataFile.Get());

    const std::wstring name = MakeGuidName();
    if (name.empty() || IsNameTaken(tempPath, name)) {
        return Fail(errorText, kCannotCreateTempFilesMessage);
    }
    workFolderPath = JoinPath(tempPath, name);

    const std::wstring zipPath = JoinPath(tempPath, name + L".zip");
    {
        OwnedFile zipFile(CreateFileW(zipPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!zipFile.IsOpen()) {
            return Fail(errorText, kCannotCreateTempFilesMessage);
        }
        if (!RunPayloadPass(factory, header, generator, dataFile.Get(), zipFile.Get())) {
            // No unproven plain archive is left lying in the temporary folder.
            zipFile.Close();
            DeleteFileW(zipPath.c_str());
            return Fail(errorText, kCannotCreateTempFilesMessage);
        }
    }
    const bool unpacked = UnpackZipFile(zipPath, workFolderPath);
    DeleteFileW(zipPath.c_str());
    if (!unpacked) {
        return Fail(errorText, kCannotCreateTempFilesMessage);
    }
    if (header.program.empty()) {
        return Fail(errorText, kCorruptDataFileMessage);
    }
    commandPath = JoinPath(workFolderPath, header.program);
    commandArguments = header.arguments;
    return true;
}
