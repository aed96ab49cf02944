/*
 * Words a failed file operation, as in "cannot read a.txt: " plus the system's reason; throwing is
 * left to the caller.
 */
#include <cstring>

#include "tools/pack/pack_error.h"

PackError FileError(const std::string& verb, const std::string& path, int error) {
    return PackError("cannot " + verb + " " + path + ": " + std::strerror(error));
}
