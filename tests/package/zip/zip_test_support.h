#pragma once
// Helpers the ZIP storage tests share: a temporary folder and readers for
// the folder tree that the launcher's copy (package/unpack.h) makes from a storage.
#include <windows.h>
#include <objidl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "package/unpack.h"    // the copy the launcher runs over a storage
#include "win32/win_holders.h" // ComRef

// A fresh folder under the temporary folder, removed with its content at destruction.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& Path() const { return path_; }
    std::wstring Join(const std::wstring& name) const { return path_ + L"\\" + name; }

  private:
    std::wstring path_;
};

void WriteBytes(const std::wstring& path, const std::string& bytes);

// Opens the ZIP file at path as the launcher opens its own: through a read handle held while the
// storage is made (the storage reads through its own duplicate), named by the path's last part.
// The open's error as an HRESULT when the file cannot be opened; else what OpenZipFileStorage gives
// (and, for a refused archive, its refusal in words in *refusal when given).
HRESULT OpenZipPath(const std::wstring& path, IStorage** storage, std::string* refusal = nullptr);

// Writes the archive into folder as "test.zip" and opens it with OpenZipPath.
HRESULT OpenBytes(const TempFolder& folder, const std::string& archive, IStorage** storage,
                  std::string* refusal = nullptr);

// CopyStorageToFolder, not counting what it creates.
bool CopyToFolder(IStorage* storage, const std::wstring& folder);

// Relative path ('\' separated) -> content, or nullopt for a folder.
using FileTree = std::map<std::wstring, std::optional<std::string>>;
FileTree ReadFolderTree(const std::wstring& folder);

// The direct elements of a storage, in enumeration order: (name, type).
std::vector<std::pair<std::wstring, DWORD>> ListElements(IStorage* storage);

// The STATSTG of a direct element, name freed.
STATSTG ElementStat(IStorage* storage, const std::wstring& name);

// Reads a stream to its end in reads of `piece` bytes: the first failing HRESULT, or S_OK.
HRESULT ReadWholeStream(IStream* stream, std::string& out, ULONG piece = 65536);

uint64_t Ticks(const FILETIME& time);
