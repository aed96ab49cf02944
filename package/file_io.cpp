/*
 * Moves an exact number of bytes between a buffer and a file, once for Win32 handles and once for
 * POSIX descriptors. A single system call may transfer less than it was asked for, so each
 * function loops, advancing the pointer by what was moved and lowering the count left. A false
 * result undoes nothing: bytes moved before the failure stay in the buffer or the file.
 */
#include "package/file_io.h"

#ifndef _WIN32
#include <cerrno>
#include <unistd.h>
#endif

// Both loops stop at a zero-byte transfer, so a file that ends early or a device that accepts
// nothing reports false instead of spinning.

#ifdef _WIN32

bool ReadExact(FileHandle file, uint8_t* data, uint32_t length) {
    while (length > 0) {
        DWORD got = 0;
        if (!ReadFile(file, data, length, &got, nullptr) || got == 0) {
            return false;
        }
        data += got;
        length -= got;
    }
    return true;
}

bool WriteExact(FileHandle file, const uint8_t* data, uint32_t length) {
    while (length > 0) {
        DWORD put = 0;
        if (!WriteFile(file, data, length, &put, nullptr) || put == 0) {
            return false;
        }
        data += put;
        length -= put;
    }
    return true;
}

#else

bool ReadExact(FileHandle file, uint8_t* data, uint32_t length) {
    while (length > 0) {
        const ssize_t got = read(file, data, length);
        // A signal that arrives before any byte has moved gives -1 with EINTR; the same request is
        // then repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        // got lies between 1 and length here, so the subtraction cannot wrap.
        length -= static_cast<uint32_t>(got);
    }
    return true;
}

bool WriteExact(FileHandle file, const uint8_t* data, uint32_t length) {
    while (length > 0) {
        const ssize_t put = write(file, data, length);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        length -= static_cast<uint32_t>(put);
    }
    return true;
}

#endif
