#include "package/zip/zip_tree.h"

#include <windows.h>

#include "package/zip/zip_names.h"

namespace {

// The invariant upper-case mapping: the same case folding the file system applies to names.
std::wstring FoldCase(std::wstring_view name) {
    std::wstring folded(name);
    if (!folded.empty()) {
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                      folded.data(), static_cast<int>(folded.size()), nullptr, nullptr, 0);
    }
    return folded;
}

}  // namespace

ZipTree::ZipTree(const ZipDirectory& directory) {
    nodes_.push_back(ZipNode{L"", true, std::nullopt, {}});
    for (size_t i = 0; i < directory.entries.size(); ++i) {
        const ZipEntry& entry = directory.entries[i];
        const std::optional<std::wstring> name = DecodeZipName(entry.name, entry.utf8Name);
        if (!name) {
            continue;
        }
        if (const std::optional<ZipPath> path = SplitSafeZipPath(*name)) {
            AddEntry(i, path->components, path->isFolder);
        }
    }
}

std::optional<size_t> ZipTree::FindChild(size_t folder, std::wstring_view name) const {
    const auto found = byFoldedName_.find({folder, FoldCase(name)});
    if (found == byFoldedName_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void ZipTree::AddEntry(size_t entry, const std::vector<std::wstring>& components, bool isFolder) {
    size_t folder = kRoot;
    for (size_t level = 0; level < components.size(); ++level) {
        const bool last = level + 1 == components.size();
        const bool wantFolder = !last || isFolder;
        std::wstring folded = FoldCase(components[level]);
        const auto found = byFoldedName_.find({folder, folded});
        if (found != byFoldedName_.end()) {
            ZipNode& existing = nodes_[found->second];
            if (existing.isFolder != wantFolder || !wantFolder) {
                return;
            }
            if (last && !existing.entry) {
                existing.entry = entry;
            }
            folder = found->second;
            continue;
        }
        const size_t added = nodes_.size();
        nodes_.push_back(ZipNode{components[level], wantFolder, last ? std::optional<size_t>(entry) : std::nullopt, {}});
        nodes_[folder].children.push_back(added);
        byFoldedName_.emplace(std::make_pair(folder, std::move(folded)), added);
        folder = added;
    }
}
