#include <cstdio>
#include <sys/stat.h>

#include "tools/pack/key_options.h"

void WarnIfKeyReadableByOthers(const std::string& path) {
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        std::fprintf(stderr,
                     "tarnwick-pack: warning: the private key %s can be read by others (mode %03o); "
                     "chmod 600 it\n",
                     path.c_str(), static_cast<unsigned>(info.st_mode & 0777));
    }
}
