#include "tools/pack/launcher_branding.h"

#include <cstdint>
#include <vector>

#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/utf16.h"

namespace {

constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kTypeIcon = 3;
constexpr uint32_t kTypeGroupIcon = 14;
constexpr uint32_t kTypeVersion = 16;

// Little-endian reads that report a read past the end instead of making one.
class Bytes {
  public:
    explicit Bytes(std::vector<uint8_t> data) : data_(std::move(data)) {}

    bool Has(uint64_t at, uint64_t length) const { return at <= data_.size() && length <= data_.size() - at; }
    uint32_t U(uint64_t at, int count) const {
        if (!Has(at, static_cast<uint64_t>(count))) {
            throw Truncated();
        }
        uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = (value << 8) | data_[at + static_cast<uint64_t>(i)];
        }
        return value;
    }
    // A NUL-terminated UTF-16 string at `at`, its length in code units through units.
    std::wstring Text(uint64_t at, uint64_t end, uint64_t& units) const {
        std::wstring text;
        units = 0;
        while (at + 2 * units + 2 <= end) {
            const auto unit = static_cast<wchar_t>(U(at + 2 * units, 2));
            ++units;
            if (unit == 0) {
                return text;
            }
            text.push_back(unit);
        }
        throw Truncated();
    }
    std::vector<uint8_t> Slice(uint64_t at, uint64_t length) const {
        if (!Has(at, length)) {
            throw Truncated();
        }
        return std::vector<uint8_t>(data_.begin() + static_cast<ptrdiff_t>(at),
                                    data_.begin() + static_cast<ptrdiff_t>(at + length));
    }
    struct Truncated {};

  private:
    std::vector<uint8_t> data_;
};

struct Section {
    uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

class PeResources {
  public:
    explicit PeResources(const Bytes& bytes) : bytes_(bytes) {
        if (bytes.U(0, 2) != 0x5A4D) { // "MZ"
            throw Bytes::Truncated();
        }
        const uint32_t pe = bytes.U(0x3C, 4);
        if (bytes.U(pe, 4) != 0x4550) { // "PE\0\0"
            throw Bytes::Truncated();
        }
        const uint32_t sections = bytes.U(pe + 6, 2);
        const uint32_t optionalSize = bytes.U(pe + 20, 2);
        const uint64_t optional = pe + 24;
        // PE32+ optional header: the data directories start at offset 112, 8 bytes each.
        if (bytes.U(optional, 2) == 0x20B && optionalSize >= 112 + 8 * (kResourceDirectoryIndex + 1)) {
            root_ = bytes.U(optional + 112 + 8 * kResourceDirectoryIndex, 4);
        }
        for (uint32_t i = 0; i < sections; ++i) {
            const uint64_t row = optional + optionalSize + 40ull * i;
            sections_.push_back(
                {bytes.U(row + 12, 4), bytes.U(row + 8, 4), bytes.U(row + 20, 4), bytes.U(row + 16, 4)});
        }
    }

    // The file offset of a relative virtual address, or 0 when no section holds it.
    uint64_t Offset(uint32_t rva) const {
        for (const Section& s : sections_) {
            if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) {
                return uint64_t{s.rawOffset} + (rva - s.virtualAddress);
            }
        }
        return 0;
    }

    // The data (file offset and size) of the resource of a numeric type and name (the first name when
    // none is given), first language; size 0 when there is none.
    std::pair<uint64_t, uint32_t> Find(uint32_t type, std::optional<uint32_t> name = std::nullopt) const {
        const uint64_t base = root_ == 0 ? 0 : Offset(root_);
        if (base == 0) {
            return {0, 0};
        }
        uint64_t directory = base;
        for (int level = 0; level < 3; ++level) {
            const uint32_t named = bytes_.U(directory + 12, 2);
            const uint32_t numbered = bytes_.U(directory + 14, 2);
            uint64_t entry = 0;
            for (uint32_t i = 0; i < named + numbered; ++i) {
                const uint64_t at = directory + 16 + 8ull * i;
                const uint32_t id = bytes_.U(at, 4);
                if ((level == 0 && id == type) || (level == 1 && (!name || id == *name)) || level == 2) {
                    entry = at;
                    break;
                }
            }
            if (entry == 0) {
                return {0, 0};
            }
            const uint32_t target = bytes_.U(entry + 4, 4);
            const bool isDirectory = (target & 0x80000000u) != 0;
            if (isDirectory != (level < 2)) {
                return {0, 0};
            }
            directory = base + (target & 0x7FFFFFFFu);
        }
        const uint64_t data = Offset(bytes_.U(directory, 4));
        const uint32_t size = bytes_.U(directory + 4, 4);
        return {data, data == 0 ? 0 : size};
    }

  private:
    const Bytes& bytes_;
    uint32_t root_ = 0;
    std::vector<Section> sections_;
};

uint64_t Align4(uint64_t at, uint64_t start) {
    return start + ((at - start + 3) & ~uint64_t{3});
}

// VS_VERSIONINFO and its children share one header: wLength, wValueLength, wType, szKey, padding,
// then the value and, 4-aligned, the children.
struct Block {
    uint64_t start, end, value, children;
    uint32_t valueLength;
    std::wstring key;
};

Block ReadBlock(const Bytes& bytes, uint64_t at, uint64_t limit) {
    Block block{};
    block.start = at;
    const uint32_t length = bytes.U(at, 2);
    block.end = at + length;
    if (length < 6 || block.end > limit) {
        throw Bytes::Truncated();
    }
    block.valueLength = bytes.U(at + 2, 2);
    uint64_t units = 0;
    block.key = bytes.Text(at + 6, block.end, units);
    block.value = Align4(at + 6 + 2 * units, at);
    const uint64_t valueBytes = bytes.U(at + 4, 2) == 1 ? 2ull * block.valueLength : block.valueLength;
    block.children = Align4(block.value + valueBytes, at);
    return block;
}

// Calls visit for each child block of parent.
template <typename Visit> void Children(const Bytes& bytes, const Block& parent, Visit visit) {
    for (uint64_t at = parent.children; at + 6 <= parent.end;) {
        const Block child = ReadBlock(bytes, at, parent.end);
        visit(child);
        at = Align4(child.end, parent.start);
    }
}

// An icon file's images in order, each with the 12 bytes that describe it (ICONDIRENTRY and
// GRPICONDIRENTRY agree up to the image size).
struct IconImage {
    std::vector<uint8_t> entry, data;
    bool operator==(const IconImage&) const = default;
};

std::optional<std::vector<IconImage>> IcoImages(const Bytes& ico) {
    std::vector<IconImage> images;
    const uint32_t count = ico.U(4, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = 6 + 16ull * i;
        const uint32_t size = ico.U(entry + 8, 4);
        const uint32_t offset = ico.U(entry + 12, 4);
        if (!ico.Has(offset, size)) {
            return std::nullopt;
        }
        images.push_back({ico.Slice(entry, 12), ico.Slice(offset, size)});
    }
    return images;
}

std::vector<IconImage> GroupImages(const Bytes& bytes, const PeResources& resources, uint64_t group) {
    std::vector<IconImage> images;
    const uint32_t count = bytes.U(group + 4, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = group + 6 + 14ull * i;
        const auto [at, size] = resources.Find(kTypeIcon, bytes.U(entry + 12, 2));
        images.push_back({bytes.Slice(entry, 12), bytes.Slice(at, size)});
    }
    return images;
}

LauncherBranding::Icon IconOf(const Bytes& bytes, const PeResources& resources) {
    const auto [group, size] = resources.Find(kTypeGroupIcon);
    if (size == 0) {
        return LauncherBranding::Icon::kNone;
    }
    const Bytes development(std::vector<uint8_t>(kDevelopmentIcon, kDevelopmentIcon + kDevelopmentIconSize));
    return IcoImages(development) == GroupImages(bytes, resources, group)
               ? LauncherBranding::Icon::kDevelopment
               : LauncherBranding::Icon::kOwn;
}

} // namespace

// Far above any launcher (about 0.5 MiB); what is larger is not read into memory.
constexpr uint64_t kLargestLauncher = 256 << 20;

std::optional<LauncherBranding> ReadLauncherBranding(const std::string& exePath) {
    const std::string content = ReadWholeFile(exePath, "read", kLargestLauncher);
    const Bytes bytes(std::vector<uint8_t>(content.begin(), content.end()));
    try {
        const PeResources resources(bytes);
        const auto [versionAt, versionSize] = resources.Find(kTypeVersion);
        if (versionSize == 0) {
            return std::nullopt;
        }
        LauncherBranding branding;
        branding.icon = IconOf(bytes, resources);
        const Block root = ReadBlock(bytes, versionAt, versionAt + versionSize);
        if (root.key != L"VS_VERSION_INFO" || root.valueLength < 52 ||
            bytes.U(root.value, 4) != 0xFEEF04BDu) {
            return std::nullopt;
        }
        const uint32_t high = bytes.U(root.value + 8, 4);
        const uint32_t low = bytes.U(root.value + 12, 4);
        branding.version = std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
                           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
        Children(bytes, root, [&](const Block& info) {
            if (info.key != L"StringFileInfo") {
                return;
            }
            Children(bytes, info, [&](const Block& table) {
                Children(bytes, table, [&](const Block& entry) {
                    uint64_t units = 0;
                    const std::string value =
                        Utf16ToUtf8(entry.valueLength == 0 ? L"" : bytes.Text(entry.value, entry.end, units));
                    if (entry.key == L"ProductName") {
                        branding.productName = value;
                    } else if (entry.key == L"CompanyName") {
                        branding.company = value;
                    } else if (entry.key == L"FileDescription") {
                        branding.description = value;
                    } else if (entry.key == L"LegalCopyright") {
                        branding.copyright = value;
                    } else if (entry.key == L"TarnwickBuild") {
                        branding.build = value;
                    }
                });
            });
        });
        return branding;
    } catch (const Bytes::Truncated&) {
        return std::nullopt;
    }
}
