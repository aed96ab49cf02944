/*
 * Packs the listed folder into a ZIP archive with libzip. The loop only registers folders and file
 * sources; libzip reads, compresses and writes them inside zip_close, which is therefore where
 * most of the time goes and where progress and cancelling are hooked in. Until that call succeeds
 * the archive belongs to a unique_ptr that discards it, so a throw along the way leaves no open
 * libzip handle.
 */
#include "tools/pack/archive.h"

#include <memory>

#include <zip.h>

#include "tools/pack/interrupt.h"
#include "tools/pack/libzip_error.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/progress.h"
#include "tools/pack/temporary_file.h"

namespace {

// Closes without writing anything; for archives that end in an error or are only read.
struct ZipDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscarder>;

void ShowProgress(zip_t*, double done, void* state) {
    // libzip reports a fraction from 0 to 1, while the Progress made in ZipFolder counts to 1000:
    // 0.25 becomes 250.
    static_cast<Progress*>(state)->Advance(static_cast<uint64_t>(done * 1000));
}

int CancelOnSignal(zip_t*, void*) {
    // A nonzero result makes zip_close stop and fail. The signal is only reported here; ZipFolder
    // throws once libzip's C code has returned.
    return PendingInterrupt() != 0 ? 1 : 0;
}

} // namespace

void ZipFolder(const std::vector<FolderEntry>& entries, TemporaryFile& zip, int level) {
    const std::string& zipPath = zip.path();
    int code = 0;
    Archive archive(zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        throw PackError("cannot write the archive " + zipPath + ": " + LibzipError(code));
    }
    zip_t* za = archive.get();
    for (const FolderEntry& entry : entries) {
        zip_int64_t index = -1;
        // Needs a non-empty name, as back() has no meaning on an empty string.
        if (entry.name.back() == '/') {
            index = zip_dir_add(za, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_file(za, entry.path.c_str(), 0, -1);
            if (source != nullptr) {
                index = zip_file_add(za, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
                // A successful zip_file_add takes over the source. After a failure it is still
                // ours and must be freed here.
                if (index < 0) {
                    zip_source_free(source);
                }
            }
            if (index >= 0 &&
                zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                                         level == kStoreLevel ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         level == kStoreLevel ? 0 : static_cast<zip_uint32_t>(level)) != 0) {
                // Sends a refused compression setting to the same error as a failed add.
                index = -1;
            }
        }
        if (index < 0 || zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), entry.modified, 0) != 0) {
            throw PackError("cannot add " + entry.path + " to the archive: " + zip_strerror(za));
        }
    }
    Progress progress("zip", 1000);
    zip_register_progress_callback_with_state(za, 0.001, ShowProgress, nullptr, &progress);
    zip_register_cancel_callback_with_state(za, CancelOnSignal, nullptr, nullptr);
    if (zip_close(za) != 0) {
        // A cancelled close has rolled back its write: libzip's scratch file is gone.
        ThrowIfInterrupted();
        throw PackError("cannot write the archive " + zipPath + ": " + zip_strerror(za));
    }
    archive.release(); // zip_close freed it
    // Catches a signal that came too late for the cancel callback to stop the close.
    ThrowIfInterrupted();
}
