#include "tools/pack/launcher_key.h"

#include <cstring>

#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"

namespace {

// PE/COFF layout (Microsoft PE format): the DOS header's e_lfanew at 0x3C points at "PE\0\0", then the
// 20-byte file header, the optional header, and the section table of 40-byte rows.
constexpr uint32_t kLfanewOffset = 0x3C;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionRowSize = 40;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr char kKeySection[8] = {'.', 't', 'n', 'k', 'e', 'y', 0, 0};
constexpr uint32_t kKeyRecordSize = 1024 + 8;

uint32_t Little(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

class ExeFile {
  public:
    explicit ExeFile(const std::string& path) : path_(path), file_(OpenRegularFile(path, size_)) {}

    void Read(uint64_t offset, uint8_t* data, uint32_t length) const {
        // A read that fails after the size check is a file that shrank or cannot be read: either way
        // not a launcher to take a key from.
        if (offset + length > size_ || !ReadAt(file_.get(), offset, data, length)) {
            throw NotALauncher("it ends early");
        }
    }

    PackError NotALauncher(const std::string& why) const {
        return PackError(path_ + " is not a 64-bit Windows executable with a built-in key: " + why);
    }

  private:
    std::string path_;
    uint64_t size_ = 0;
    PackagerFile file_;
};

} // namespace

RsaPublicKey LauncherPublicKey(const std::string& exePath) {
    const ExeFile exe(exePath);
    uint8_t dos[64];
    exe.Read(0, dos, sizeof dos);
    if (dos[0] != 'M' || dos[1] != 'Z') {
        throw exe.NotALauncher("no MZ header");
    }
    const uint32_t peOffset = Little(dos + kLfanewOffset, 4);
    uint8_t pe[4 + kFileHeaderSize];
    exe.Read(peOffset, pe, sizeof pe);
    if (std::memcmp(pe, "PE\0\0", 4) != 0) {
        throw exe.NotALauncher("no PE header");
    }
    if (Little(pe + 4, 2) != kMachineAmd64) {
        throw exe.NotALauncher("not built for x86-64");
    }
    const uint32_t sections = Little(pe + 6, 2);
    const uint32_t optionalHeaderSize = Little(pe + 20, 2);
    const uint64_t table = uint64_t{peOffset} + sizeof pe + optionalHeaderSize;
    for (uint32_t i = 0; i < sections; ++i) {
        uint8_t row[kSectionRowSize];
        exe.Read(table + uint64_t{i} * kSectionRowSize, row, sizeof row);
        if (std::memcmp(row, kKeySection, sizeof kKeySection) != 0) {
            continue;
        }
        const uint32_t virtualSize = Little(row + 8, 4);
        const uint32_t rawSize = Little(row + 16, 4);
        const uint32_t rawOffset = Little(row + 20, 4);
        if (virtualSize < kKeyRecordSize || rawSize < kKeyRecordSize) {
            throw exe.NotALauncher("its .tnkey section is too small");
        }
        RsaPublicKey key = {};
        uint8_t exponent[8];
        exe.Read(rawOffset, key.modulus, sizeof key.modulus);
        exe.Read(uint64_t{rawOffset} + sizeof key.modulus, exponent, sizeof exponent);
        for (int k = 7; k >= 0; --k) {
            key.exponent = (key.exponent << 8) | exponent[k];
        }
        if ((key.modulus[0] & 0x80) == 0 || (key.modulus[1023] & 1) == 0 || (key.exponent & 1) == 0) {
            throw exe.NotALauncher("its .tnkey section holds no 8192-bit RSA key");
        }
        return key;
    }
    throw exe.NotALauncher("no .tnkey section");
}
