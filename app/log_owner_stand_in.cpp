#include "app/log_owner_stand_in.h"

std::wstring LogOwnerStandIn() {
    return {};
}
