#pragma once
// Unpacking the decrypted ZIP file into the work folder. The Windows shell's compressed-folder
// handler presents the archive as a storage (folders as storages, files as streams); where the shell
// cannot bind or read it, whatever it had made is removed and the launcher's own read-only ZIP
// storage fills the same folder, reading through the handle the caller holds. The storage tree is
// copied into new folders and files. Unpacking succeeds only when every element was copied whole
// into a folder and files that did not exist before; a name that is not one safe component fails it,
// whichever storage gave it.
//
// Everything created stays open until unpacking ends: files without sharing, folders without delete
// sharing, so that no other process can change, rename or replace what is unpacked meanwhile.
#include <string>
#include <vector>

#include <windows.h>

#include <objidl.h>

// Handles of the folders and files that unpacking created, closed together when it ends.
class HeldHandles {
  public:
    HeldHandles() = default;
    HeldHandles(const HeldHandles&) = delete;
    HeldHandles& operator=(const HeldHandles&) = delete;
    ~HeldHandles() { CloseAll(); }

    // Takes handle over; it is closed even when keeping it fails.
    void Add(HANDLE handle);
    // Moves every handle of other into this one.
    void Take(HeldHandles& other);
    size_t Count() const { return handles_.size(); }
    void CloseAll();

  private:
    std::vector<HANDLE> handles_;
};

// Where the archive may be read from: the shell's handler first (it finds its handler through the
// user's file associations and opens the file by name), or only our own storage, which reads through
// the held handle.
enum class UnpackSource {
    kShellFirst,
    kBuiltInOnly,
};

// Unpacks the archive in zipFile (opened for reading by the caller, who keeps it open and
// unchanged) into folder, which the caller created empty and holds (folderHandle); everything below
// inherits its security. zipPath names the same file for the shell. False when anything was not
// unpacked whole; what was created stays for the caller to remove. When our own storage refused the
// archive, *archiveRefusal (when given) says why in words.
bool UnpackZipFile(HANDLE zipFile, const std::wstring& zipPath, HANDLE folderHandle,
                   const std::wstring& folder, UnpackSource source, std::string* archiveRefusal = nullptr);

// Creates folder (it must not exist yet) and copies the storage's elements into it, sub-storages as
// sub-folders. False at the first element that cannot be enumerated, opened, named safely, created
// or copied whole; the copy stops there. The handles of what was created go into held.
bool CopyStorageToFolder(IStorage* storage, const std::wstring& folder, HeldHandles& held);

// Writes the stream to a new file at path in pieces of at most 64 KiB; the stream must hold exactly
// stat.cbSize bytes. Then gives the file the element's creation, access and write times. False when
// the file exists already or the copy is not whole; a partial file stays. The file's handle goes into
// held.
bool CopyStreamToFile(IStream* stream, const STATSTG& stat, const std::wstring& path, HeldHandles& held);
