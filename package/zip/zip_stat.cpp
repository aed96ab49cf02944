/*
 * Fills a STATSTG for one tree node, from the node itself and, where it has one, its directory
 * entry.
 */
#include "package/zip/zip_stat.h"

#include <cstring>

#include "package/zip/zip_times.h"

HRESULT FillZipStat(const ZipArchive& archive, size_t node, DWORD flag, STATSTG& stat) {
    const ZipNode& element = archive.tree.Node(node);
    // Cleared first, so a node without an entry reports zero times and size, and pwcsName stays
    // null when no name is wanted.
    stat = STATSTG{};
    stat.type = element.isFolder ? STGTY_STORAGE : STGTY_STREAM;
    stat.grfMode = STGM_READ | STGM_DIRECT;
    if (element.entry) {
        const ZipEntry& entry = archive.directory.entries[*element.entry];
        const ZipStatTimes times = EntryStatTimes(entry);
        stat.mtime = times.mtime;
        stat.atime = times.atime;
        stat.ctime = times.ctime;
        stat.cbSize.QuadPart = element.isFolder ? 0 : entry.uncompressedSize;
    }
    if (flag != STATFLAG_NONAME) {
        const std::wstring& name = node == ZipTree::kRoot ? archive.name : element.name;
        // The terminator is counted and copied too; the caller frees the block with CoTaskMemFree.
        const size_t bytes = (name.size() + 1) * sizeof(wchar_t);
        stat.pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (stat.pwcsName == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(stat.pwcsName, name.c_str(), bytes);
    }
    return S_OK;
}
