#pragma once
// The work folder from its creation to its removal. It is created by name relative to the held root
// (win32/work_root.h), with its own security, and held from that very moment: without delete
// sharing, so that nobody can rename, remove or replace it (nor sweep it as a leftover), and without
// delete access of its own, so that the packaged program can take it as its current folder. Its
// file ID lets the exit open that same folder again, wherever it has been moved meanwhile, without
// resolving any path.
#include <string>

#include <windows.h>

#include "win32/file_identity.h"

class WorkFolderHold {
  public:
    WorkFolderHold() = default;
    WorkFolderHold(const WorkFolderHold&) = delete;
    WorkFolderHold& operator=(const WorkFolderHold&) = delete;
    ~WorkFolderHold() { Release(); }

    // Creates name in root as a new folder with descriptor (null: inherited) and holds it. False
    // when it exists already or cannot be created; also when its identity cannot be read, and then
    // nothing is held (the empty folder stays, and Created() tells the caller to cover it).
    bool Create(HANDLE root, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor);

    bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }
    // True once this launch created the folder, also after Release.
    bool Created() const { return created_; }
    bool IdentityKnown() const { return identityKnown_; }
    // The folder's name in its root.
    const std::wstring& Name() const { return name_; }
    HANDLE Get() const { return handle_; }
    const FileIdentity& Identity() const { return identity_; }
    // Lets go of the folder: only for its removal, which opens it by its identity.
    void Release();

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::wstring name_;
    FileIdentity identity_;
    bool created_ = false;
    bool identityKnown_ = false;
};
