/*
 * Turns a libzip error code into its message text via a temporary zip_error_t.
 */
#include "tools/pack/libzip_error.h"

#include <zip.h>

std::string LibzipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text is copied before zip_error_fini, which may free the memory it points to.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}
