#include "tests/package/zip/zip_test_support.h"

#include <objbase.h>

#include <stdexcept>

#include "package/zip/zip_storage.h"
#include "tests/common/folder_walk.h"
#include "win32/work_folder.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::wstring& path) {
    std::string content;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[65536];
    DWORD read = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) &&
           read > 0) {
        content.append(buffer, read);
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return content;
}

} // namespace

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    GUID guid{};
    CoCreateGuid(&guid);
    wchar_t name[64];
    StringFromGUID2(guid, name, 64);
    // The path from GetTempPathW ends with a backslash, so the name can follow directly. The GUID
    // keeps tests running at the same time apart.
    path_ = std::wstring(temp) + L"zipt" + name;
    if (!CreateDirectoryW(path_.c_str(), nullptr)) {
        throw std::runtime_error("cannot create the temporary folder");
    }
}

TempFolder::~TempFolder() {
    RemoveTree(path_);
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // The count is compared too, because a successful call alone does not prove that all bytes
    // were written. The size has to fit in 32 bits.
    const bool ok = file != INVALID_HANDLE_VALUE &&
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    // The handle is closed before the throw below, which would otherwise leak it.
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!ok) {
        throw std::runtime_error("cannot write a test file");
    }
}

HRESULT OpenBytes(const TempFolder& folder, const std::string& archive, IStorage** storage,
                  std::string* refusal) {
    const std::wstring path = folder.Join(L"test.zip");
    WriteBytes(path, archive);
    return OpenZipPath(path, storage, refusal);
}

HRESULT OpenZipPath(const std::wstring& path, IStorage** storage, std::string* refusal) {
    *storage = nullptr;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    const size_t nameStart = path.find_last_of(L"\\/:");
    const std::wstring name = nameStart == std::wstring::npos ? path : path.substr(nameStart + 1);
    uint64_t declaredBytes = 0;
    const HRESULT opened = OpenZipFileStorage(file, name.c_str(), storage, &declaredBytes, refusal);
    CloseHandle(file);
    return opened;
}

bool CopyToFolder(IStorage* storage, const std::wstring& folder) {
    uint64_t created = 0;
    return CopyStorageToFolder(storage, folder, created);
}

FileTree ReadFolderTree(const std::wstring& folder) {
    FileTree tree;
    WalkFolder(folder, [&](const std::wstring& relative, const WIN32_FIND_DATAW& entry) {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A folder is recorded without content, an empty file with an empty string.
            tree[relative] = std::nullopt;
        } else {
            tree[relative] = ReadWholeFile(folder + L"\\" + relative);
        }
    });
    return tree;
}

std::vector<std::pair<std::wstring, DWORD>> ListElements(IStorage* storage) {
    std::vector<std::pair<std::wstring, DWORD>> list;
    ComRef<IEnumSTATSTG> elements;
    // A failed enumeration gives an empty list, which looks the same as an empty storage.
    if (FAILED(storage->EnumElements(0, nullptr, 0, elements.Put()))) {
        return list;
    }
    STATSTG stat{};
    ULONG fetched = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
        // The name is copied into the list before its memory is freed.
        list.emplace_back(stat.pwcsName, stat.type);
        CoTaskMemFree(stat.pwcsName);
    }
    return list;
}

// Returns the data of the first element with exactly this name, case included, and throws when
// there is none.
STATSTG ElementStat(IStorage* storage, const std::wstring& name) {
    ComRef<IEnumSTATSTG> elements;
    STATSTG stat{};
    ULONG fetched = 0;
    if (SUCCEEDED(storage->EnumElements(0, nullptr, 0, elements.Put()))) {
        while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
            const bool match = name == stat.pwcsName;
            CoTaskMemFree(stat.pwcsName);
            // The returned copy must not carry a pointer to freed memory, so its name is always
            // null.
            stat.pwcsName = nullptr;
            if (match) {
                return stat;
            }
        }
    }
    throw std::runtime_error("no such element");
}

// Appends to out, which keeps the pieces read before a failure. The piece size must be above zero,
// or the loop would not end.
HRESULT ReadWholeStream(IStream* stream, std::string& out, ULONG piece) {
    std::vector<char> buffer(piece);
    for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(buffer.data(), piece, &read);
        if (FAILED(result)) {
            return result;
        }
        out.append(buffer.data(), read);
        // A short read marks the end. For 20014 bytes in pieces of 10007, two reads are full and a
        // third, empty one ends the loop.
        if (read < piece) {
            return S_OK;
        }
    }
}

uint64_t Ticks(const FILETIME& time) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
