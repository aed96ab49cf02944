#pragma once
// Whether the root has room for a launch's ZIP file and for what unpacking writes, asked before
// either is begun: a launch that cannot fit fails at once instead of filling the volume, which every
// other program on the machine would meet too, and then removing what it wrote.
#include <cstdint>
#include <string>

#include "package/payload_contents.h"

// The bytes a launch needs: the ZIP file, the declared file bytes, and a margin: a cluster per
// entry (a file's last cluster is only partly used, a folder takes one), 1 MiB and 1/64 of the
// bytes, for folder records and whatever else writes to the volume meanwhile. Saturates at
// UINT64_MAX.
uint64_t BytesNeededToUnpack(uint64_t zipBytes, const PayloadContents& contents, uint64_t clusterBytes);

// True when the volume of root has at least BytesNeededToUnpack free for this user. Otherwise false
// with reason set for the launch log: "needs N bytes, the root has M free", or why the free space
// could not be read.
bool HasRoomToUnpack(const std::wstring& root, uint64_t zipBytes, const PayloadContents& contents,
                     std::wstring& reason);
