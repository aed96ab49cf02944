#pragma once
// The decrypted ZIP file in the temporary folder, held open from its creation until it is deleted.
// The handle shares reading only, so no other process can write, delete or rename the file while it
// lives: the bytes unpacked are the bytes the decrypt pass hashed. It is deleted through the same
// handle, never by name, on every path out (also when an exception unwinds).
#include <string>

#include <windows.h>

class TempZipFile {
  public:
    // Creates name in the held folder as a new file (an existing one is never reused) with
    // descriptor (null: the folder's inherited one); IsOpen tells whether it worked.
    TempZipFile(HANDLE folder, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor = nullptr);
    TempZipFile(const TempZipFile&) = delete;
    TempZipFile& operator=(const TempZipFile&) = delete;
    ~TempZipFile() { Delete(); }

    HANDLE Get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Marks the file for deletion through the handle and closes it; the name goes once every other
    // handle to the file (the shell's, say) is closed too. False when the system refused the
    // deletion (the file then stays); true also when there was nothing to delete.
    bool Delete();

  private:
    HANDLE handle_;
};
