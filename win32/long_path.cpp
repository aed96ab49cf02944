#include "win32/long_path.h"

namespace {

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

} // namespace

std::wstring LongPathForm(const std::wstring& path) {
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
        return L"\\\\?\\" + path;
    }
    // These forms start with two backslashes, as a share does; without this test "\\?\C:\x" would
    // be given the UNC prefix.
    const bool deviceOrLongForm = path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' &&
                                  (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\';
    if (path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && !deviceOrLongForm && path[2] != L'\\') {
        return L"\\\\?\\UNC\\" + path.substr(2);
    }
    return path;
}

std::wstring UsualFormWithin(const std::wstring& path, size_t limit) {
    return path.size() < limit ? path : LongPathForm(path);
}
