#include "package/extract.h"

#include <array>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>
#include <optional>

#include <windows.h>

#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/header_block.h"
#include "package/launch_phases.h"
#include "package/payload_pass.h"
#include "package/safe_name.h"
#include "package/temp_zip_file.h"
#include "package/unpack.h"
#include "win32/long_path.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"
#include "win32/work_folder_hold.h"
#include "win32/work_folder_security.h"
#include "win32/work_root.h"

namespace {

std::optional<LaunchFailure> Fail(std::wstring& errorText, LaunchFailure failure) {
    errorText = LaunchFailureMessage(failure);
    return failure;
}

// True when some entry of the temporary folder already begins with name.
bool IsNameTaken(const std::wstring& tempPath, const std::wstring& name) {
    WIN32_FIND_DATAW entry;
    const OwnedFind search(FindFirstFileW(JoinPath(tempPath, name + L"*").c_str(), &entry));
    return search.IsOpen();
}

// Deletes the ZIP file through its handle. Should the system refuse, the file stays covered like a
// work folder that could not be removed: the marker stays at exit and a later launch's sweep
// deletes it.
void DeleteZipFile(TempZipFile& zipFile, WorkFolderHold& workFolder) {
    if (!zipFile.Delete()) {
        workFolder.KeepCover();
    }
}

bool RewindToPayload(HANDLE dataFile) {
    LARGE_INTEGER offset;
    offset.QuadPart = DataFile::kHeaderBlockSize;
    return SetFilePointerEx(dataFile, offset, nullptr, FILE_BEGIN) != 0;
}

std::optional<LaunchFailure> ExtractSteps(const std::wstring& dataFilePath, const std::wstring& dataFileName,
                                          const WorkRoot& root, TokenKind kind, const EngineFactory* factory,
                                          ExtractionOutput& out, WorkFolderHold& workFolder) {
    std::wstring& errorText = out.errorText;
    // Read sharing only: nobody can write to the file between the two payload passes.
    const OwnedFile dataFile(
        CreateFileW(dataFilePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!dataFile.IsOpen()) {
        return Fail(errorText, LaunchFailure::kCannotOpenDataFile);
    }

    std::array<uint8_t, DataFile::kHeaderBlockSize> headerBlock;
    DWORD headerRead = 0;
    if (!ReadFile(dataFile.Get(), headerBlock.data(), static_cast<DWORD>(headerBlock.size()), &headerRead,
                  nullptr) ||
        headerRead != headerBlock.size()) {
        return Fail(errorText, LaunchFailure::kCorruptDataFile);
    }
    PackageHeader header;
    const std::shared_ptr<AES_DRBG> generator =
        OpenHeaderBlock(headerBlock.data(), factory, dataFileName, header);
    if (!generator) {
        return Fail(errorText, LaunchFailure::kCorruptDataFile);
    }
    // A program path that could leave the work folder is refused before anything is written. Empty
    // and "." components are dropped, as in entry names: ".\setup.exe" starts setup.exe.
    std::wstring program;
    if (!header.program.empty()) {
        const std::optional<std::wstring> normalized = NormalizedSafePath(header.program);
        if (!normalized) {
            return Fail(errorText, LaunchFailure::kCorruptDataFile);
        }
        program = *normalized;
    }
    MarkLaunchPhase(LaunchPhase::kHeaderBlock);

    // Prove the whole payload before anything is written; then replay the same keystream.
    const uint64_t payloadCounter = generator->counter;
    if (!RunPayloadPass(factory, header, generator, dataFile.Get(), INVALID_HANDLE_VALUE)) {
        return Fail(errorText, LaunchFailure::kCorruptDataFile);
    }
    MarkLaunchPhase(LaunchPhase::kVerifyPass);
    generator->counter = payloadCounter;
    // Should the seek fail, the decrypt pass reads the wrong bytes and fails on the digest.
    RewindToPayload(dataFile.Get());

    // Without a root (no temporary folder, or an empty one) nothing is created.
    if (!root.IsOpen()) {
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    const std::wstring name = MakeGuidName();
    if (name.empty() || IsNameTaken(root.Path(), name)) {
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    out.workFolderPath = JoinPath(root.Path(), name);
    const std::wstring& workFolderPath = out.workFolderPath;

    // The root may let other users create entries (C:\Windows\Temp): the ZIP file and the work
    // folder get an access list of their own.
    const WorkFolderSecurity security(kind);
    if (security.Get() == nullptr) {
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    // Held open, write and delete sharing denied, until it is deleted through this handle: what is
    // unpacked is what the decrypt pass hashed. Deleted on every path out, also a failed pass: no
    // unproven plain archive is left lying in the temporary folder.
    // The marker first, held until the exit: whenever this launch ends, killed or not, what it
    // created under name is covered.
    if (!workFolder.Cover(root.Handle(), name, security.Get())) {
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    const std::wstring zipName = name + L".zip";
    TempZipFile zipFile(root.Handle(), zipName, security.Get());
    if (!zipFile.IsOpen()) {
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    if (!RunPayloadPass(factory, header, generator, dataFile.Get(), zipFile.Get())) {
        DeleteZipFile(zipFile, workFolder);
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    MarkLaunchPhase(LaunchPhase::kDecryptPass);
    if (!workFolder.Create(root.Handle(), name, security.Get())) {
        // A folder made but not held cannot be found again at exit: its marker stays for a later sweep.
        if (workFolder.Created()) {
            workFolder.KeepCover();
        }
        DeleteZipFile(zipFile, workFolder);
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    // An elevated launcher never lets the shell near the archive: the shell finds its handler through
    // the user's own associations and opens the file by a name in the root.
    const UnpackSource source =
        kind == TokenKind::kOrdinaryUser ? UnpackSource::kShellFirst : UnpackSource::kBuiltInOnly;
    // Everything below the work folder by its "\\?\" form: unpacked paths may be longer than MAX_PATH.
    const bool unpacked = UnpackZipFile(zipFile.Get(), JoinPath(root.Path(), zipName), workFolder.Get(),
                                        LongPathForm(workFolderPath), source);
    DeleteZipFile(zipFile, workFolder);
    MarkLaunchPhase(LaunchPhase::kUnpacked);
    if (!unpacked) {
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    if (program.empty()) {
        return Fail(errorText, LaunchFailure::kCorruptDataFile);
    }
    out.commandPath = JoinPath(workFolderPath, program);
    out.commandArguments = header.arguments;
    return std::nullopt;
}

} // namespace

std::optional<LaunchFailure> ExtractPackage(const std::wstring& dataFilePath,
                                            const std::wstring& dataFileName, const WorkRoot& root,
                                            TokenKind kind, const EngineFactory* factory,
                                            ExtractionOutput& out, WorkFolderHold& workFolder) {
    std::wstring& errorText = out.errorText;
    // Running out of memory ends like any other failure to unpack: the ZIP file is deleted on the way
    // out and the work folder, once its path is set, is removed at exit.
    try {
        // Room for every message, so that reporting an allocation failure allocates nothing.
        for (const LaunchFailure failure :
             {LaunchFailure::kCannotOpenDataFile, LaunchFailure::kCorruptDataFile,
              LaunchFailure::kCannotCreateTempFiles}) {
            errorText.reserve(std::wcslen(LaunchFailureMessage(failure)));
        }
        return ExtractSteps(dataFilePath, dataFileName, root, kind, factory, out, workFolder);
    } catch (const std::bad_alloc&) {
        try {
            return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
        } catch (const std::bad_alloc&) {
            // Not even the message: the launch ends as one that showed nothing.
            errorText.clear();
            return LaunchFailure::kStartupFailed;
        }
    }
}
