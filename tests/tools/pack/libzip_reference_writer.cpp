#include "libzip_reference_writer.h"

#include <zip.h>

#include <stdexcept>
#include <string>

void WriteWithLibzip(const std::vector<FolderEntry>& entries, const std::filesystem::path& archive,
                     int level) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (za == nullptr) {
        throw std::runtime_error("libzip cannot create " + archive.string());
    }
    for (const FolderEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.back() == '/') {
            index = zip_dir_add(za, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else if (zip_source_t* source = zip_source_file(za, entry.path.c_str(), 0, -1)) {
            index = zip_file_add(za, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
            }
            if (index >= 0 && zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                                                       level == kStoreLevel ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                                       static_cast<zip_uint32_t>(level)) != 0) {
                index = -1;
            }
        }
        if (index < 0 || zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), entry.modified, 0) != 0) {
            const std::string reason = zip_strerror(za);
            zip_discard(za);
            throw std::runtime_error("libzip cannot add " + entry.path + ": " + reason);
        }
    }
    if (zip_close(za) != 0) {
        const std::string reason = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("libzip cannot write " + archive.string() + ": " + reason);
    }
}
