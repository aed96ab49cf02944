/*
 * Reads an exact byte range of an open file, whole or not at all.
 */
#include "tools/pack/descriptor_source.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

bool DescriptorSource::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const {
    // Tested this way round, nothing wraps: size 100 and count 40 allow offsets up to 60.
    if (count > size_ || offset > size_ - count) {
        return false;
    }
    while (count > 0) {
        const ssize_t got = pread(fd_, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is an early end of file, where retrying would loop forever.
        if (got <= 0) {
            return false;
        }
        buffer += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
    return true;
}
