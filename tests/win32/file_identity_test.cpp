// When a listed entry and an opened handle are the same file.
#include <cstdint>
#include <functional>
#include <string>

#include <windows.h>
#include <gtest/gtest.h>

#include "win32/file_identity.h"

namespace {

// A 128-bit ID as the system stores it: lower half first, little-endian.
FILE_ID_128 Id128(uint64_t low, uint64_t high) {
    FILE_ID_128 id;
    // Both halves go in lowest byte first, and the two writes per pass fill all 16 bytes of the
    // uninitialised id. With low 0x0005000000A74161, Identifier[0] is 0x61, [1] is 0x41, [2] is
    // 0xA7 and [6] is 0x05; high 1 sets only Identifier[8].
    for (int i = 0; i < 8; ++i) {
        id.Identifier[i] = static_cast<BYTE>(low >> (8 * i));
        id.Identifier[8 + i] = static_cast<BYTE>(high >> (8 * i));
    }
    return id;
}

// same is the answer expected in both argument orders.
struct IdentityCase {
    const char* what;
    FileIdentity listed;
    FileIdentity opened;
    bool same;
};

TEST(SameFile, ComparesOn128BitsAnd64BitsOnlyWhenTheUpperHalfIsZero) {
    const uint64_t id = 0x0005000000A74161; // an NTFS file reference: sequence number and record
    // Any value but zero would do: a 64-bit ID has no place for it, so a match against one has to
    // fail.
    const uint64_t upper = 0x1;
    // The last case flips bit 63 alone, so a comparison that dropped the top bit of a 64-bit ID
    // would fail here.
    const IdentityCase cases[] = {
        {"128 bits, equal", IdentityFrom128(Id128(id, 0)), IdentityFrom128(Id128(id, 0)), true},
        {"128 bits, equal with an upper half", IdentityFrom128(Id128(id, upper)),
         IdentityFrom128(Id128(id, upper)), true},
        {"128 bits, only the upper halves differ (ReFS)", IdentityFrom128(Id128(id, upper)),
         IdentityFrom128(Id128(id, 0)), false},
        {"128 bits, only the lower halves differ", IdentityFrom128(Id128(id, 0)),
         IdentityFrom128(Id128(id + 1, 0)), false},
        {"64-bit listing, 128-bit handle extending it with zeros (NTFS)", IdentityFrom64(id),
         IdentityFrom128(Id128(id, 0)), true},
        {"64-bit listing, 128-bit handle with an upper half (ReFS)", IdentityFrom64(id),
         IdentityFrom128(Id128(id, upper)), false},
        {"128-bit listing with an upper half, 64-bit handle", IdentityFrom128(Id128(id, upper)),
         IdentityFrom64(id), false},
        {"128-bit listing, 64-bit handle extending it with zeros", IdentityFrom128(Id128(id, 0)),
         IdentityFrom64(id), true},
        {"64 bits, equal", IdentityFrom64(id), IdentityFrom64(id), true},
        {"64 bits, differing", IdentityFrom64(id), IdentityFrom64(id ^ (uint64_t{1} << 63)), false},
    };
    for (const IdentityCase& c : cases) {
        EXPECT_EQ(SameFile(c.listed, c.opened), c.same) << c.what;
        // Swapping the arguments catches a rule that looks for an upper half on one side only.
        EXPECT_EQ(SameFile(c.opened, c.listed), c.same) << c.what << " (other way round)";
    }
}

// The handle of a file and of its second name give the same identity; another file does not.
TEST(ReadFileIdentity, OneFileOneIdentity) {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring base = std::wstring(temp) + L"identity-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring first = base + L"-a";
    const std::wstring second = base + L"-b";
    const std::wstring linked = base + L"-a-link";
    const auto make = [](const std::wstring& path) {
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    };
    const HANDLE a = make(first);
    const HANDLE b = make(second);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CreateHardLinkW(linked.c_str(), first.c_str(), nullptr)) << GetLastError();
    const HANDLE viaLink = CreateFileW(linked.c_str(), FILE_READ_ATTRIBUTES | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(viaLink, INVALID_HANDLE_VALUE) << GetLastError();

    // The full read, and the per-volume reader the removal uses (decided from another file's handle on
    // the same volume), must tell the same files apart, and the reader must agree with the full read.
    const VolumeIdentityReader reader(b);
    EXPECT_TRUE(reader.IndexSuffices()) << "this volume's IDs are its file indexes: the cheap read applies";
    using Read = std::function<bool(HANDLE, FileIdentity&)>;
    const struct {
        const char* what;
        Read read;
    } reads[] = {
        {"ReadFileIdentity", [](HANDLE h, FileIdentity& id) { return ReadFileIdentity(h, id); }},
        {"VolumeIdentityReader", [&reader](HANDLE h, FileIdentity& id) { return reader.Read(h, id); }},
    };
    for (const auto& read : reads) {
        FileIdentity ofA;
        FileIdentity ofB;
        FileIdentity ofLink;
        EXPECT_TRUE(read.read(a, ofA)) << read.what;
        EXPECT_TRUE(read.read(b, ofB)) << read.what;
        EXPECT_TRUE(read.read(viaLink, ofLink)) << read.what;
        EXPECT_TRUE(SameFile(ofA, ofLink)) << read.what;
        EXPECT_FALSE(SameFile(ofA, ofB)) << read.what;
        FileIdentity full;
        ASSERT_TRUE(ReadFileIdentity(a, full));
        EXPECT_TRUE(SameFile(ofA, full)) << read.what << " agrees with the full read";
        // Against the system's own 64-bit index, read another way.
        BY_HANDLE_FILE_INFORMATION info;
        ASSERT_TRUE(GetFileInformationByHandle(b, &info));
        EXPECT_TRUE(SameFile(ofB, IdentityFrom64((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow)))
            << read.what;
    }
    CloseHandle(viaLink);
    CloseHandle(b);
    CloseHandle(a);
}

} // namespace
