/*
 * Bounds positioned reads by the stored size, comparing without forming offset + count, which
 * could overflow.
 */
#include "tools/pack/open_file_source.h"

#include "tools/pack/packager_file.h"

bool OpenFileSource::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const {
    return count <= size_ && offset <= size_ - count && ::ReadAt(file_, offset, buffer, count);
}
