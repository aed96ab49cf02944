/*
 * Cuts the module path into folder, file name and base name, and builds the data file's name and
 * path from them.
 */
#include "app/launcher_paths.h"

#include "win32/work_folder.h"

LauncherPaths DeriveLauncherPaths(const std::wstring& modulePath) {
    LauncherPaths paths;
    const size_t separator = modulePath.find_last_of(L":\\");
    if (separator == std::wstring::npos) {
        paths.programFileName = modulePath;
    } else {
        paths.programFolder = modulePath.substr(0, separator + 1);
        paths.programFileName = modulePath.substr(separator + 1);
    }
    const size_t dot = paths.programFileName.rfind(L'.');
    // For D:\Setup\My.App.exe the base name is My.App and the data file My.App_data; a name
    // without a dot is kept whole.
    paths.baseName = dot == std::wstring::npos ? paths.programFileName : paths.programFileName.substr(0, dot);
    paths.dataFileName = paths.baseName + L"_data";
    paths.dataFilePath = JoinPath(paths.programFolder, paths.dataFileName);
    return paths;
}
