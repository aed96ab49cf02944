#pragma once
// The folder tree the storage presents: one node per path component, children in archive order (a
// folder appears where its first entry or the first path through it appears). Nothing is left out
// quietly: the tree is refused as a whole (and with it the archive) when any entry's name cannot be
// decoded or is not a safe path (SplitSafeZipPath), or when two entries would meet at one place on
// disk: the same file twice, or names that differ only in case (compared as the file system compares
// them, see FoldZipNameCase), whether file and file, file and folder, or one folder spelled two ways.
// A folder met again under its exact spelling ("a/" and "a/b", or "a/" twice) is one folder; its first
// own entry, wherever it comes, gives the folder its times.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "package/zip/zip_directory.h"

struct ZipNode {
    std::wstring name;
    bool isFolder = false;
    std::optional<size_t> entry;  // index in ZipDirectory::entries; none for the root and implied folders
    std::vector<size_t> children; // node indices
    size_t parent = 0;            // the root's is itself
};

class ZipTree {
  public:
    static constexpr size_t kRoot = 0;

    // nullopt when the directory holds a name the tree refuses (above).
    static std::optional<ZipTree> Build(const ZipDirectory& directory);

    const ZipNode& Node(size_t index) const { return nodes_[index]; }
    size_t NodeCount() const { return nodes_.size(); }
    // The child of a folder with this name, compared without regard to case.
    std::optional<size_t> FindChild(size_t folder, std::wstring_view name) const;

  private:
    ZipTree();
    bool AddEntry(size_t entry, const std::vector<std::wstring>& components, bool isFolder);
    std::optional<size_t> FindFolded(size_t folder, const std::wstring& folded) const;

    std::vector<ZipNode> nodes_;
    // Hash of (parent, folded name) -> node. Only the hash is kept, not a folded copy of every name: a
    // lookup folds the few candidates it finds.
    std::unordered_multimap<uint64_t, size_t> byFoldedName_;
};

// Frees the stored name bytes once the tree is built: the tree holds the decoded names, and nothing
// reads the stored ones again.
void DropStoredNames(ZipDirectory& directory);

// The sum of the declared sizes of every file the tree presents: what copying it will write.
// Saturates at UINT64_MAX, since the sizes are the archive's claims.
uint64_t DeclaredFileBytes(const ZipDirectory& directory, const ZipTree& tree);
