#pragma once
// A security descriptor whose DACL lets only the current user in (protected: nothing inherited from
// the folder), for files that hold a private key.
#include <windows.h>

class OwnerOnlySecurity {
  public:
    OwnerOnlySecurity(); // throws PackError when the user or the descriptor cannot be made
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_ = {};
};
