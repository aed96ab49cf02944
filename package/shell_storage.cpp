/*
 * Reaches the ZIP file through the shell namespace: its path is parsed from the desktop folder
 * into an item, which is then bound as an IStorage.
 */
#include "package/shell_storage.h"

#include <shlobj.h>

#include "win32/win_holders.h"

HRESULT OpenShellStorage(const std::wstring& zipPath, IStorage** root) {
    *root = nullptr;
    // Desktop folder, item of the ZIP file, bound as storage.
    ComRef<IShellFolder> desktop;
    HRESULT result = SHGetDesktopFolder(desktop.Put());
    if (FAILED(result)) {
        return result;
    }
    TaskMem<ITEMIDLIST> item;
    result = desktop->ParseDisplayName(nullptr, nullptr, const_cast<wchar_t*>(zipPath.c_str()), nullptr,
                                       item.Put(), nullptr);
    if (FAILED(result)) {
        return result;
    }
    result = desktop->BindToObject(item.Get(), nullptr, IID_IStorage, reinterpret_cast<void**>(root));
    // Cleared again, so a failed bind cannot leave the caller a pointer to release.
    if (FAILED(result)) {
        *root = nullptr;
    }
    return result;
}
