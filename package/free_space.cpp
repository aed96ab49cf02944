#include "package/free_space.h"

#include <windows.h>

#include "win32/windows_error_text.h"

namespace {

constexpr uint64_t kMarginBytes = 1u << 20;
constexpr uint64_t kMarginShare = 64;
// What a volume that does not say is taken to use.
constexpr uint64_t kDefaultClusterBytes = 4096;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// GetDiskFreeSpaceW takes the volume's own root folder, not any folder on it.
uint64_t ClusterBytes(const std::wstring& root) {
    wchar_t volume[MAX_PATH + 1];
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetVolumePathNameW(root.c_str(), volume, MAX_PATH + 1) ||
        !GetDiskFreeSpaceW(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters) ||
        sectorsPerCluster == 0 || bytesPerSector == 0) {
        return kDefaultClusterBytes;
    }
    return uint64_t{sectorsPerCluster} * bytesPerSector;
}

} // namespace

uint64_t BytesNeededToUnpack(uint64_t zipBytes, const PayloadContents& contents, uint64_t clusterBytes) {
    const uint64_t bytes = SaturatingAdd(zipBytes, contents.fileBytes);
    const uint64_t margin = SaturatingAdd(SaturatingAdd(kMarginBytes, bytes / kMarginShare),
                                          SaturatingMultiply(contents.entries, clusterBytes));
    return SaturatingAdd(bytes, margin);
}

bool HasRoomToUnpack(const std::wstring& root, uint64_t zipBytes, const PayloadContents& contents,
                     std::wstring& reason) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) {
        reason = L"the root's free space cannot be read: " + WindowsErrorText(GetLastError());
        return false;
    }
    const uint64_t needed = BytesNeededToUnpack(zipBytes, contents, ClusterBytes(root));
    if (needed <= available.QuadPart) {
        return true;
    }
    reason = L"needs " + std::to_wstring(needed) + L" bytes, the root has " +
             std::to_wstring(available.QuadPart) + L" free";
    return false;
}
