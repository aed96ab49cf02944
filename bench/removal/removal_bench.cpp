// removal_bench.exe FOLDER [FILES] [ROUNDS]: in FOLDER (which must not exist), a tree of FILES small
// files in folders of 50 is made again for every round and removed, alternately, by the launcher's
// removal through handles and by a plain DeleteFileW/RemoveDirectoryW walk; between them each identity
// read the removal could use is timed on the same files. Medians per entry, and ratios, on stdout.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <winternl.h>

#include "bench/common/plain_removal.h"
#include "win32/file_identity.h"
#include "win32/handle_removal.h"
#include "win32/win_holders.h"

namespace {

constexpr size_t kFilesPerFolder = 50;

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<std::wstring> MakeTree(const std::wstring& top, size_t files) {
    std::vector<std::wstring> made;
    CreateDirectoryW(top.c_str(), nullptr);
    for (size_t i = 0; i < files; ++i) {
        const std::wstring folder = top + L"\\d" + std::to_wstring(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0) {
            CreateDirectoryW(folder.c_str(), nullptr);
        }
        made.push_back(folder + L"\\f" + std::to_wstring(i) + L".txt");
        const OwnedFile file(CreateFileW(made.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        WriteFile(file.Get(), "x", 1, &written, nullptr);
    }
    return made;
}

using NtQueryInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
constexpr ULONG kFileInternalInformation = 6;
constexpr ULONG kFileIdInformation = 59;

NtQueryInformationFileFunction NtQuery() {
    return reinterpret_cast<NtQueryInformationFileFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
}

struct IdentityRead {
    const char* name;
    bool (*read)(HANDLE);
};

const IdentityRead kIdentityReads[] = {
    {"GetFileInformationByHandleEx(FileIdInfo)",
     [](HANDLE h) {
         FILE_ID_INFO info;
         return GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info) != 0;
     }},
    {"GetFileInformationByHandle",
     [](HANDLE h) {
         BY_HANDLE_FILE_INFORMATION info;
         return GetFileInformationByHandle(h, &info) != 0;
     }},
    {"NtQueryInformationFile(FileIdInformation)",
     [](HANDLE h) {
         IO_STATUS_BLOCK status;
         FILE_ID_INFO info;
         return NtQuery()(h, &status, &info, sizeof info, kFileIdInformation) >= 0;
     }},
    {"NtQueryInformationFile(FileInternalInformation)",
     [](HANDLE h) {
         IO_STATUS_BLOCK status;
         LARGE_INTEGER index;
         return NtQuery()(h, &status, &index, sizeof index, kFileInternalInformation) >= 0;
     }},
    {"ReadFileIdentity (the full read)",
     [](HANDLE h) {
         FileIdentity identity;
         return ReadFileIdentity(h, identity);
     }},
    {"VolumeIdentityReader (the removal's)",
     [](HANDLE h) {
         // Decided once per volume, as a removal does; this file's folder stands for its top.
         static const VolumeIdentityReader reader(h);
         FileIdentity identity;
         return reader.Read(h, identity);
     }},
};

// Microseconds per call of each read, over the files, opened once.
std::vector<double> TimeIdentityReads(const std::vector<std::wstring>& files) {
    std::vector<HANDLE> opened;
    for (const std::wstring& path : files) {
        opened.push_back(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    }
    std::vector<double> perCall;
    for (const IdentityRead& read : kIdentityReads) {
        size_t failed = 0;
        const Clock::time_point start = Clock::now();
        for (const HANDLE file : opened) {
            failed += read.read(file) ? 0 : 1;
        }
        perCall.push_back(MicrosSince(start) / static_cast<double>(opened.size()));
        if (failed != 0) {
            std::printf("  %s failed on %zu files\n", read.name, failed);
        }
    }
    for (const HANDLE file : opened) {
        CloseHandle(file);
    }
    return perCall;
}

double TimeHandleRemoval(const std::wstring& top, size_t files) {
    const OwnedFile held(CreateFileW(top.c_str(), kRemovalFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const Clock::time_point start = Clock::now();
    const bool removed = RemoveFolderContents(held.Get());
    const double micros = MicrosSince(start);
    if (!removed) {
        std::printf("  the removal through handles left entries\n");
    }
    return micros / static_cast<double>(files);
}

double TimePlainRemoval(const std::wstring& top, size_t files) {
    const Clock::time_point start = Clock::now();
    const bool removed = RemoveTreeByPath(top);
    const double micros = MicrosSince(start);
    if (!removed) {
        std::printf("  the plain removal left entries\n");
    }
    return micros / static_cast<double>(files);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: removal_bench FOLDER [FILES] [ROUNDS]\n");
        return 2;
    }
    const std::wstring top = argv[1];
    const size_t files = argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 5000;
    const size_t rounds = argc > 3 ? std::wcstoul(argv[3], nullptr, 10) : 5;
    std::vector<double> handles, plain;
    std::vector<std::vector<double>> reads(std::size(kIdentityReads));
    for (size_t round = 0; round < rounds; ++round) {
        const std::vector<std::wstring> made = MakeTree(top, files);
        const std::vector<double> perCall = TimeIdentityReads(made);
        for (size_t i = 0; i < perCall.size(); ++i) {
            reads[i].push_back(perCall[i]);
        }
        // Alternated, so that a slower moment of the machine does not fall on one side only.
        const bool handlesFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            if (side == 1) {
                MakeTree(top, files);
            }
            if ((side == 0) == handlesFirst) {
                handles.push_back(TimeHandleRemoval(top, files));
                RemoveDirectoryW(top.c_str());
            } else {
                plain.push_back(TimePlainRemoval(top, files));
            }
        }
    }
    std::printf("%zu files in folders of %zu, %zu rounds, medians in microseconds per entry\n", files,
                kFilesPerFolder, rounds);
    for (size_t i = 0; i < reads.size(); ++i) {
        std::printf("  %-50s %8.1f\n", kIdentityReads[i].name, Median(reads[i]));
    }
    const double handleMedian = Median(handles);
    const double plainMedian = Median(plain);
    std::printf("  %-50s %8.1f\n", "removal through handles (RemoveFolderContents)", handleMedian);
    std::printf("  %-50s %8.1f\n", "plain removal (FindFirstFileW, DeleteFileW)", plainMedian);
    std::printf("  ratio handles / plain: %.2f\n", handleMedian / plainMedian);
    return 0;
}
