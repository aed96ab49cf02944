#pragma once
// The security descriptor that the work folder and the ZIP file are created with. It is protected
// (nothing is inherited from the temporary folder, which may let every user create and change
// entries: C:\Windows\Temp for SYSTEM) and everything unpacked below the folder inherits it.
//   ordinary user:     the user, SYSTEM and Administrators: full control.
//   elevated or SYSTEM: SYSTEM and Administrators full control, the user read and execute only, and
//                      a High mandatory label with no-write-up, so that the user's non-elevated
//                      processes can neither add nor change files nor rewrite the access list.
// The program that runs from the folder can read everything unpacked in both forms.
#include <string>

#include <windows.h>

enum class TokenKind {
    kOrdinaryUser,
    kElevatedOrSystem,
};

// The descriptor in SDDL for a token of that kind whose user is userSid (SDDL form, "S-1-5-...").
std::wstring WorkFolderSddl(TokenKind kind, const std::wstring& userSid);

// The kind of the process token: elevated (a full administrator token, also with UAC off), running as
// SYSTEM, or at high integrity or above counts as elevated.
TokenKind KindOfToken(HANDLE token);

// The token's user in SDDL form; empty when it cannot be read.
std::wstring TokenUserSid(HANDLE token);

// The access entries of a descriptor's DACL in SDDL ("(A;OICI;FA;;;SY)..."), without the DACL's
// control flags, which the system may add to ("AI"); empty when there is no DACL or none can be read.
std::wstring AccessEntries(PSECURITY_DESCRIPTOR descriptor);
// The same for the entry the handle holds (it needs READ_CONTROL), as the system reports it.
std::wstring ReportedAccessEntries(HANDLE entry);

// The descriptor for a launcher of that kind running with this process's user.
class WorkFolderSecurity {
  public:
    explicit WorkFolderSecurity(TokenKind kind);
    WorkFolderSecurity(const WorkFolderSecurity&) = delete;
    WorkFolderSecurity& operator=(const WorkFolderSecurity&) = delete;
    ~WorkFolderSecurity();

    // Null when the descriptor could not be made: then nothing may be created.
    PSECURITY_DESCRIPTOR Get() const { return descriptor_; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};
