#include "app/leftover_owner.h"

#include "app/leftovers.h"

std::wstring LeftoverOwner() {
    return TokenDefaultOwner();
}
