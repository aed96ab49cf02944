/*
 * Turns the flat entry list into an array of nodes linked by index, with one hash table that finds
 * children for the whole tree. Build decodes and splits each name, and AddEntry walks it down from
 * the root, reusing folders and appending what is absent. Building and later lookups both go
 * through FindFolded, so they agree on which names are equal. Nodes are only appended, so an index
 * never changes, and each one but the root needs its table entry to be found.
 */
#include "package/zip/zip_tree.h"

#include <functional>

#include "package/zip/zip_names.h"

namespace {

// Mixing in the parent gives the same name a different key in each folder. Different names can
// still share a key, so FindFolded compares the names themselves.
uint64_t FoldedKey(size_t parent, const std::wstring& folded) {
    constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull;
    return std::hash<std::wstring>{}(folded) ^ (static_cast<uint64_t>(parent) * kGoldenRatio);
}

} // namespace

// The root must be the first node, so that its index is kRoot.
ZipTree::ZipTree() {
    nodes_.push_back(ZipNode{L"", true, std::nullopt, {}, kRoot});
}

std::optional<ZipTree> ZipTree::Build(const ZipDirectory& directory) {
    ZipTree tree;
    tree.nodes_.reserve(directory.entries.size() + 1); // one node per entry, unless paths imply folders
    for (size_t i = 0; i < directory.entries.size(); ++i) {
        const ZipEntry& entry = directory.entries[i];
        const std::optional<std::wstring> name = DecodeZipName(entry.name, entry.utf8Name);
        if (!name) {
            return std::nullopt;
        }
        const std::optional<ZipPath> path = SplitSafeZipPath(*name);
        if (!path || !tree.AddEntry(i, path->components, path->isFolder)) {
            return std::nullopt;
        }
    }
    tree.nodes_.shrink_to_fit();
    return tree;
}

std::optional<size_t> ZipTree::FindChild(size_t folder, std::wstring_view name) const {
    return FindFolded(folder, FoldZipNameCase(name));
}

std::optional<size_t> ZipTree::FindFolded(size_t folder, const std::wstring& folded) const {
    const auto [first, last] = byFoldedName_.equal_range(FoldedKey(folder, folded));
    for (auto candidate = first; candidate != last; ++candidate) {
        const ZipNode& node = nodes_[candidate->second];
        // Parent and length are compared first, so a name is folded only for a likely match. This
        // relies on folding keeping a name's length.
        if (node.parent == folder && node.name.size() == folded.size() &&
            FoldZipNameCase(node.name) == folded) {
            return candidate->second;
        }
    }
    return std::nullopt;
}

// For example, "a/b.txt" as entry 0 of a new tree adds folder "a" as node 1 without an entry, and
// "b.txt" as node 2 with entry 0. A later "a/" as entry 1 finds node 1 and fills in its entry.
// After false, nodes already added remain, so the caller must discard the tree.
bool ZipTree::AddEntry(size_t entry, const std::vector<std::wstring>& components, bool isFolder) {
    size_t folder = kRoot;
    for (size_t level = 0; level < components.size(); ++level) {
        const bool last = level + 1 == components.size();
        const bool wantFolder = !last || isFolder;
        const std::wstring folded = FoldZipNameCase(components[level]);
        if (const std::optional<size_t> found = FindFolded(folder, folded)) {
            // One place on disk: only a folder met again under its exact spelling may share it.
            ZipNode& existing = nodes_[*found];
            if (!existing.isFolder || !wantFolder || existing.name != components[level]) {
                return false;
            }
            if (last && !existing.entry) {
                existing.entry = entry;
            }
            folder = *found;
            continue;
        }
        const size_t added = nodes_.size();
        // Checked for every node, since one deep path can add many; the root counts towards the
        // limit.
        if (added >= kMaxZipTreeNodes) {
            return false;
        }
        nodes_.push_back(ZipNode{
            components[level], wantFolder, last ? std::optional<size_t>(entry) : std::nullopt, {}, folder});
        // The push_back above may have moved the nodes, so the parent is reached by index again,
        // not through a reference.
        nodes_[folder].children.push_back(added);
        byFoldedName_.emplace(FoldedKey(folder, folded), added);
        folder = added;
    }
    return true;
}

void DropStoredNames(ZipDirectory& directory) {
    for (ZipEntry& entry : directory.entries) {
        // Swapping with an empty temporary releases the buffer, which clear() may keep.
        std::string().swap(entry.name);
    }
}

uint64_t DeclaredFileBytes(const ZipDirectory& directory, const ZipTree& tree) {
    uint64_t total = 0;
    for (size_t index = 0; index < tree.NodeCount(); ++index) {
        const ZipNode& node = tree.Node(index);
        if (!node.isFolder && node.entry) {
            const uint64_t size = directory.entries[*node.entry].uncompressedSize;
            // Compares with the room left because the sum itself would wrap: with total at
            // UINT64_MAX - 5, a size of 10 exceeds 5 and gives UINT64_MAX.
            total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
        }
    }
    return total;
}
