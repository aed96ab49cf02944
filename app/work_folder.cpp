#include "app/work_folder.h"

#include "app/win_holders.h"

std::wstring MakeGuidName() {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) {
        return {};
    }
    TaskMem<wchar_t> text;
    if (FAILED(StringFromIID(guid, text.Put()))) {
        return {};
    }
    return text.Get();
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    std::wstring result = folder;
    if (result.empty() || (result.back() != L'\\' && result.back() != L':')) {
        result += L'\\';
    }
    result += name;
    return result;
}

namespace {

bool IsDotEntry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// Deletes every entry of folder; true when all of them went.
bool RemoveEntries(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const OwnedFind search(FindFirstFileW(JoinPath(folder, L"*").c_str(), &entry));
    if (!search.IsOpen()) {
        return true;
    }
    bool allRemoved = true;
    do {
        const std::wstring child = JoinPath(folder, entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (IsDotEntry(entry.cFileName)) {
                continue;
            }
            // A junction or directory link (which the packaged program may have made) is removed
            // as a link: following it would delete whatever it points to outside the work folder.
            const bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (isLink ? RemoveDirectoryW(child.c_str()) == 0 : !RemoveTree(child)) {
                allRemoved = false;
            }
        } else if (DeleteFileW(child.c_str()) == 0) {
            allRemoved = false;
        }
    } while (FindNextFileW(search.Get(), &entry) != 0);
    return allRemoved;
}

} // namespace

bool RemoveTree(const std::wstring& folder) {
    // The folder is removed even after a failure below: it then fails too, because it is not empty.
    const bool entriesRemoved = RemoveEntries(folder);
    const bool folderRemoved = RemoveDirectoryW(folder.c_str()) != 0;
    return entriesRemoved && folderRemoved;
}
