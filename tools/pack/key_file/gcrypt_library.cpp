#include <gcrypt.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "tools/pack/key_file/gcrypt_library.h"

namespace {

// libgcrypt's notes (its Windows entropy gatherer asks for "diskperf -y") are no business of a
// publisher's; its warnings and errors are shown as the packager's.
void LogLibraryMessage(void* /*data*/, int level, const char* format, va_list arguments) {
    if (level < GCRY_LOG_WARN) {
        return;
    }
    std::fputs("tarnwick-pack: libgcrypt: ", stderr);
    std::vfprintf(stderr, format, arguments);
}

} // namespace

void StartGcrypt() {
    static std::once_flag started;
    static bool usable = false;
    std::call_once(started, [] {
        gcry_set_log_handler(LogLibraryMessage, nullptr);
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            return;
        }
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        usable = true;
    });
    if (!usable) {
        throw std::runtime_error("libgcrypt is older than the packager was built for");
    }
}

void FillRandomBytes(uint8_t* data, size_t length) {
    StartGcrypt();
    gcry_randomize(data, length, GCRY_STRONG_RANDOM);
}
