#pragma once
// The folder tree the storage presents: one node per path component, children in archive order (a
// folder appears where its first entry or the first path through it appears). Only names that pass
// SplitSafeZipPath are presented. Names are unique per folder without regard to case, as they will be
// on disk: the first entry to claim a name keeps it, and a later file, or a folder where a file
// already is (or the reverse), is not presented. A folder's own entry, wherever it comes, gives the
// folder its times.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/zip/zip_directory.h"

struct ZipNode {
    std::wstring name;
    bool isFolder = false;
    std::optional<size_t> entry;   // index in ZipDirectory::entries; none for the root and implied folders
    std::vector<size_t> children;  // node indices
};

class ZipTree {
public:
    static constexpr size_t kRoot = 0;

    explicit ZipTree(const ZipDirectory& directory);

    const ZipNode& Node(size_t index) const { return nodes_[index]; }
    size_t NodeCount() const { return nodes_.size(); }
    // The child of a folder with this name, compared without regard to case.
    std::optional<size_t> FindChild(size_t folder, std::wstring_view name) const;

private:
    void AddEntry(size_t entry, const std::vector<std::wstring>& components, bool isFolder);

    std::vector<ZipNode> nodes_;
    std::map<std::pair<size_t, std::wstring>, size_t> byFoldedName_;  // (parent, upper-case name) -> node
};
