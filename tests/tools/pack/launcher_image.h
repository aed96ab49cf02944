#pragma once
// A PE file as the launcher is one for the packager's --exe: headers, and a ".tnkey" section holding
// the RsaPublicKey record.
#include <cstdint>
#include <vector>

#include "package/public_key.h"

std::vector<uint8_t> LauncherImage(const RsaPublicKey& key);
