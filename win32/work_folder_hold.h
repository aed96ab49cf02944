#pragma once
// The work folder from its creation to its removal. It is created by name relative to the held root
// (win32/work_root.h), with its own security, and held from that very moment: without delete
// sharing, so that nobody can rename, remove or replace it (nor sweep it as a leftover), and without
// delete access of its own, so that the packaged program can take it as its current folder. Its
// file ID lets the exit open that same folder again, wherever it has been moved meanwhile, without
// resolving any path.
//
// Before the ZIP file and the folder exist, their leftover marker (win32/leftover_marker.h) is
// written and held open without any sharing: a launch killed at any moment from then on leaves both
// covered (the system closes the handle, the marker stays), while a running launcher's marker can
// be neither opened nor deleted by another launcher's sweep, which therefore leaves the marker and
// what it names alone (the held folder could not be removed anyway). The marker is deleted only
// once the folder and the ZIP file are known to be gone.
#include <string>

#include <windows.h>

#include "win32/file_identity.h"

class WorkFolderHold {
  public:
    WorkFolderHold() = default;
    WorkFolderHold(const WorkFolderHold&) = delete;
    WorkFolderHold& operator=(const WorkFolderHold&) = delete;
    ~WorkFolderHold();

    // Writes the marker of name in root (a new file with descriptor, null: inherited) and holds it.
    // False when it exists already or cannot be created: then nothing may be created under name.
    bool Cover(HANDLE root, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor);
    bool Covered() const { return marker_ != INVALID_HANDLE_VALUE; }
    // Something of this launch was left (the ZIP file could not be deleted): the marker stays at exit
    // whatever happens to the folder.
    void KeepCover() { keepCover_ = true; }
    bool CoverKept() const { return keepCover_; }
    // At exit: deletes the marker when nothing of the launch is left (left is false and the cover is
    // not kept); otherwise lets go of it, and it stays for a later sweep. When no marker is held
    // (Cover was never called or failed) and something is left, one is written now.
    void EndCover(HANDLE root, bool left);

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
    // The folder's access entries as the system reported them at its creation (AccessEntries);
    // empty when this launch created no folder.
    const std::wstring& ReportedAccess() const { return reportedAccess_; }
    // Lets go of the folder: only for its removal, which opens it by its identity.
    void Release();

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE marker_ = INVALID_HANDLE_VALUE;
    std::wstring name_;
    FileIdentity identity_;
    std::wstring reportedAccess_;
    bool created_ = false;
    bool identityKnown_ = false;
    bool keepCover_ = false;
};
