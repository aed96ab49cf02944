// Benchmark only: the floor of unpacking and of removing a payload of many files, as a plain
// Windows program does the same work on one thread, under the same Wine server as the launcher.
//   files_floor.exe unpack MANIFEST ZIP FOLDER [THREADS]
//                                                inflates (or copies) every entry the manifest lists
//                                                from ZIP into new files below FOLDER, by path; with
//                                                THREADS > 1 the folders first, then the files split
//                                                among that many threads, each with its own handle
//   files_floor.exe remove FOLDER                deletes FOLDER and everything below it, by path
// Prints the seconds the work took (QueryPerformanceCounter, the process's own start left out).
// Manifest lines, UTF-8: data offset, compressed size, size, method (0 or 8), name ('/'-separated;
// a folder ends in '/'), tab-separated.
#include <windows.h>

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/plain_removal.h"

namespace {

constexpr DWORD kPiece = 65536;

struct Entry {
    uint64_t offset = 0, compressed = 0, size = 0;
    int method = 0;
    std::wstring name;
};

std::wstring Wide(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    for (wchar_t& c : out) {
        c = c == L'/' ? L'\\' : c;
    }
    return out;
}

std::vector<Entry> ReadManifest(const wchar_t* path) {
    std::vector<Entry> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry entry;
        std::string name;
        fields >> entry.offset >> entry.compressed >> entry.size >> entry.method;
        fields.get();
        std::getline(fields, name);
        entry.name = Wide(name);
        entries.push_back(entry);
    }
    return entries;
}

double Seconds(const LARGE_INTEGER& begin) {
    LARGE_INTEGER end, frequency;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Every folder on the way to relative (up to its last backslash) that this run has not made yet.
bool MakeParents(const std::wstring& folder, const std::wstring& relative, std::set<std::wstring>& made) {
    for (size_t slash = relative.find(L'\\'); slash != std::wstring::npos;
         slash = relative.find(L'\\', slash + 1)) {
        const std::wstring parent = relative.substr(0, slash);
        if (made.insert(parent).second && !CreateDirectoryW((folder + L"\\" + parent).c_str(), nullptr)) {
            return false;
        }
    }
    return true;
}

bool WriteAll(HANDLE file, const uint8_t* data, DWORD count) {
    DWORD written = 0;
    return WriteFile(file, data, count, &written, nullptr) && written == count;
}

bool CopyEntry(HANDLE zip, const Entry& entry, HANDLE out, std::vector<uint8_t>& in,
               std::vector<uint8_t>& plain) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(entry.offset);
    if (!SetFilePointerEx(zip, position, nullptr, FILE_BEGIN)) {
        return false;
    }
    z_stream stream{};
    if (entry.method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    bool ok = true;
    for (uint64_t left = entry.compressed; ok && left != 0;) {
        const DWORD piece = static_cast<DWORD>(left < kPiece ? left : kPiece);
        DWORD read = 0;
        ok = ReadFile(zip, in.data(), piece, &read, nullptr) && read == piece;
        left -= piece;
        if (ok && entry.method == 0) {
            ok = WriteAll(out, in.data(), piece);
            continue;
        }
        stream.next_in = in.data();
        stream.avail_in = piece;
        while (ok && stream.avail_in != 0) {
            stream.next_out = plain.data();
            stream.avail_out = kPiece;
            const int result = inflate(&stream, Z_NO_FLUSH);
            ok = (result == Z_OK || result == Z_STREAM_END) &&
                 WriteAll(out, plain.data(), kPiece - stream.avail_out);
            if (result == Z_STREAM_END) {
                break;
            }
        }
    }
    if (entry.method == 8) {
        inflateEnd(&stream);
    }
    return ok;
}

// Writes entries first, first + step, ... of the list; false at the first that fails.
bool WriteFiles(const wchar_t* zipPath, const std::vector<Entry>& entries, const std::wstring& folder,
                size_t first, size_t step) {
    const HANDLE zip =
        CreateFileW(zipPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (zip == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::vector<uint8_t> in(kPiece), plain(kPiece);
    bool ok = true;
    for (size_t index = first; ok && index < entries.size(); index += step) {
        const Entry& entry = entries[index];
        if (!entry.name.empty() && entry.name.back() == L'\\') {
            continue;
        }
        const HANDLE out = CreateFileW((folder + L"\\" + entry.name).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ok = out != INVALID_HANDLE_VALUE && CopyEntry(zip, entry, out, in, plain);
        if (out != INVALID_HANDLE_VALUE) {
            CloseHandle(out);
        }
    }
    CloseHandle(zip);
    return ok;
}

int Unpack(const wchar_t* manifest, const wchar_t* zipPath, const std::wstring& folder, unsigned threads) {
    const std::vector<Entry> entries = ReadManifest(manifest);
    std::set<std::wstring> made;
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    bool ok = CreateDirectoryW(folder.c_str(), nullptr) != 0;
    // The folders, those the names imply included, before any file.
    for (size_t index = 0; ok && index < entries.size(); ++index) {
        const std::wstring& name = entries[index].name;
        const bool isFolder = !name.empty() && name.back() == L'\\';
        ok = MakeParents(folder, isFolder ? name : name.substr(0, name.rfind(L'\\') + 1), made);
    }
    std::atomic<bool> written{true};
    if (ok && threads > 1) {
        std::vector<std::thread> pool;
        for (unsigned first = 0; first < threads; ++first) {
            pool.emplace_back([&, first] {
                if (!WriteFiles(zipPath, entries, folder, first, threads)) {
                    written = false;
                }
            });
        }
        for (std::thread& thread : pool) {
            thread.join();
        }
    } else if (ok) {
        written = WriteFiles(zipPath, entries, folder, 0, 1);
    }
    const double seconds = Seconds(begin);
    std::printf("%.6f\n", seconds);
    return ok && written ? 0 : 1;
}

int Remove(const std::wstring& folder) {
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    const bool ok = RemoveTreeByPath(folder);
    std::printf("%.6f\n", Seconds(begin));
    return ok ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if ((argc == 5 || argc == 6) && std::wstring(argv[1]) == L"unpack") {
        return Unpack(argv[2], argv[3], argv[4], argc == 6 ? static_cast<unsigned>(_wtoi(argv[5])) : 1);
    }
    if (argc == 3 && std::wstring(argv[1]) == L"remove") {
        return Remove(argv[2]);
    }
    std::fprintf(stderr, "files_floor.exe unpack MANIFEST ZIP FOLDER [THREADS] | remove FOLDER\n");
    return 2;
}
