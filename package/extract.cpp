#include "package/extract.h"

#include <array>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include <windows.h>

#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/free_space.h"
#include "package/header_block.h"
#include "package/launch_phases.h"
#include "package/payload_contents.h"
#include "package/payload_pass.h"
#include "package/safe_name.h"
#include "package/temp_zip_file.h"
#include "package/unpack.h"
#include "win32/leftover_marker.h"
#include "win32/win_holders.h"
#include "win32/windows_error_text.h"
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

// The log's reason for a failed call: what failed, and the Windows error it left (read by the caller
// right after the call, before building any text can change it).
std::wstring CallFailed(const std::wstring& what, DWORD error) {
    return what + L": " + WindowsErrorText(error);
}

// The reader's reasons are ASCII text.
std::wstring AsciiText(const std::string& text) {
    return std::wstring(text.begin(), text.end());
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
    const OwnedFile dataFile(CreateFileW(dataFilePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                         nullptr)); // each pass reads it front to back
    if (!dataFile.IsOpen()) {
        const DWORD error = GetLastError();
        out.failureReason = CallFailed(L"cannot open " + dataFilePath, error);
        return Fail(errorText, LaunchFailure::kCannotOpenDataFile);
    }

    std::array<uint8_t, DataFile::kHeaderBlockSize> headerBlock;
    DWORD headerRead = 0;
    if (!ReadFile(dataFile.Get(), headerBlock.data(), static_cast<DWORD>(headerBlock.size()), &headerRead,
                  nullptr)) {
        const DWORD error = GetLastError();
        out.failureReason = CallFailed(L"cannot read the header block", error);
        return Fail(errorText, LaunchFailure::kCorruptDataFile);
    }
    if (headerRead != headerBlock.size()) {
        out.failureReason = L"the file is shorter than a header block (" + std::to_wstring(headerRead) +
                            L" of " + std::to_wstring(headerBlock.size()) + L" bytes)";
        return Fail(errorText, LaunchFailure::kCorruptDataFile);
    }
    PackageHeader header;
    HeaderBlockRefusal refusal = HeaderBlockRefusal::kNone;
    const std::shared_ptr<AES_DRBG> generator =
        OpenHeaderBlock(headerBlock.data(), factory, dataFileName, header, refusal);
    if (!generator) {
        out.failureReason = AsciiText(HeaderBlockRefusalText(refusal));
        return Fail(errorText, LaunchFailure::kCorruptDataFile);
    }
    // A program path that could leave the work folder is refused before anything is written. Empty
    // and "." components are dropped, as in entry names: ".\setup.exe" starts setup.exe.
    std::wstring program;
    if (!header.program.empty()) {
        const std::optional<std::wstring> normalized = NormalizedSafePath(header.program);
        if (!normalized) {
            out.failureReason = L"the program path is not a path inside the archive: " + header.program;
            return Fail(errorText, LaunchFailure::kCorruptDataFile);
        }
        program = *normalized;
    }
    MarkLaunchPhase(LaunchPhase::kHeaderBlock);

    // Prove the whole payload before anything is written; then replay the same keystream.
    const uint64_t payloadCounter = generator->counter;
    if (!RunPayloadPass(factory, header, generator, dataFile.Get(), INVALID_HANDLE_VALUE)) {
        out.failureReason = L"the payload is damaged or truncated";
        return Fail(errorText, LaunchFailure::kCorruptDataFile);
    }
    MarkLaunchPhase(LaunchPhase::kVerifyPass);
    generator->counter = payloadCounter;

    // Without a root (no temporary folder, or an empty one) nothing is created.
    if (!root.IsOpen()) {
        out.failureReason = L"no temporary folder to unpack in could be opened";
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    // Room for the ZIP file and what it unpacks to, before either is begun. An archive our reader
    // refuses has no known contents here: only the ZIP file's room is asked, and unpacking decides.
    const PayloadContents contents =
        ReadPayloadContents(dataFile.Get(), header, *generator).value_or(PayloadContents{});
    if (!HasRoomToUnpack(root.Path(), header.payloadLength, contents, out.failureReason)) {
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    // Should the seek fail, the decrypt pass reads the wrong bytes and fails on the digest.
    RewindToPayload(dataFile.Get());

    const std::wstring name = MakeGuidName();
    if (name.empty()) {
        out.failureReason = L"no GUID could be made for the work folder's name";
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    if (IsNameTaken(root.Path(), name)) {
        out.failureReason = L"an entry of " + root.Path() + L" already begins with " + name;
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    out.workFolderPath = JoinPath(root.Path(), name);
    const std::wstring& workFolderPath = out.workFolderPath;

    // The root may let other users create entries (C:\Windows\Temp): the ZIP file and the work
    // folder get an access list of their own.
    const WorkFolderSecurity security(kind);
    if (security.Get() == nullptr) {
        const DWORD error = GetLastError();
        out.failureReason = CallFailed(L"cannot make the work folder's access list", error);
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    // The marker first, held until the exit: whenever this launch ends, killed or not, what it
    // created under name is covered.
    if (!workFolder.Cover(root.Handle(), name, security.Get())) {
        const DWORD error = GetLastError();
        out.failureReason =
            CallFailed(L"cannot create " + JoinPath(root.Path(), name + kLeftoverMarkerSuffix), error);
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    // Held open, write and delete sharing denied, until it is deleted through this handle: what is
    // unpacked is what the decrypt pass hashed. Deleted on every path out, also a failed pass: no
    // unproven plain archive is left lying in the temporary folder.
    const std::wstring zipName = name + L".zip";
    TempZipFile zipFile(root.Handle(), zipName, security.Get());
    if (!zipFile.IsOpen()) {
        const DWORD error = GetLastError();
        out.failureReason = CallFailed(L"cannot create " + JoinPath(root.Path(), zipName), error);
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    SetLastError(ERROR_SUCCESS);
    if (!RunPayloadPass(factory, header, generator, dataFile.Get(), zipFile.Get())) {
        // A pass that read and wrote everything failed on the digest: the data file changed.
        const DWORD error = GetLastError();
        out.failureReason = error != ERROR_SUCCESS
                                ? CallFailed(L"cannot decrypt into " + JoinPath(root.Path(), zipName), error)
                                : L"the payload differs from the one the first pass proved";
        DeleteZipFile(zipFile, workFolder);
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    MarkLaunchPhase(LaunchPhase::kDecryptPass);
    if (!workFolder.Create(root.Handle(), name, security.Get())) {
        const DWORD error = GetLastError();
        out.failureReason = CallFailed(L"cannot create " + workFolderPath, error);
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
    std::string archiveRefusal;
    const bool unpacked = UnpackZipFile(zipFile.Get(), JoinPath(root.Path(), zipName), workFolder.Get(),
                                        source, out.createdEntries, &archiveRefusal);
    DeleteZipFile(zipFile, workFolder);
    MarkLaunchPhase(LaunchPhase::kUnpacked);
    if (!unpacked) {
        if (!archiveRefusal.empty()) {
            out.failureReason = L"the archive is refused: " + AsciiText(archiveRefusal);
        }
        return Fail(errorText, LaunchFailure::kCannotCreateTempFiles);
    }
    if (program.empty()) {
        out.failureReason = L"the program path is empty";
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
