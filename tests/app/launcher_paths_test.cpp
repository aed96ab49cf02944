// Joining, the names derived from the module path, and the "%config%" replacement.
#include <gtest/gtest.h>

#include "app/launcher_paths.h"
#include "app/message_text.h"
#include "win32/work_folder.h"

namespace {

struct JoinCase {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* joined;
};

// A backslash or a colon at the end counts as a separator, a '/' does not. "C:" therefore gives
// the drive-relative "C:a", and "C:\Temp/" still gets a backslash. The name is appended unchanged,
// even when it starts with a backslash, and an empty folder also gets one.
TEST(JoinPath, InsertsBackslashUnlessFolderEndsInSeparator) {
    const JoinCase cases[] = {
        {L"C:\\Temp\\", L"a", L"C:\\Temp\\a"},
        {L"C:\\Temp", L"a", L"C:\\Temp\\a"},
        {L"C:", L"a", L"C:a"},
        {L"", L"a", L"\\a"},
        {L"C:\\Temp/", L"a", L"C:\\Temp/\\a"},
        {L"C:\\Temp", L"\\a", L"C:\\Temp\\\\a"},
        {L"\\\\server\\share\\", L"", L"\\\\server\\share\\"},
        {L"", L"", L"\\"},
    };
    for (const JoinCase& c : cases) {
        // PrintToString turns the wide text into something the narrow failure stream can show.
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined)
            << "folder " << testing::PrintToString(std::wstring(c.folder));
    }
}

// One module path and the five parts expected from it. The folder keeps its closing separator, and
// is empty when the path has none.
struct PathsCase {
    const wchar_t* modulePath;
    const wchar_t* programFolder;
    const wchar_t* programFileName;
    const wchar_t* baseName;
    const wchar_t* dataFileName;
    const wchar_t* dataFilePath;
};

// The path is cut after its last backslash or colon, then the file name at its last dot:
// "C:\Apps\Big.Tool.exe" gives "Big.Tool" and the data file "Big.Tool_data". A dot in a folder
// name does not count, so "C:\my.apps\Setup" keeps "Setup". Without a folder, the data file path
// starts with a backslash, as an empty folder does in JoinPath.
TEST(DeriveLauncherPaths, SplitsAtLastSeparatorAndLastDot) {
    const PathsCase cases[] = {
        {L"C:\\Apps\\Setup.exe", L"C:\\Apps\\", L"Setup.exe", L"Setup", L"Setup_data",
         L"C:\\Apps\\Setup_data"},
        {L"C:\\Apps\\Big.Tool.exe", L"C:\\Apps\\", L"Big.Tool.exe", L"Big.Tool", L"Big.Tool_data",
         L"C:\\Apps\\Big.Tool_data"},
        {L"C:\\Apps\\Setup", L"C:\\Apps\\", L"Setup", L"Setup", L"Setup_data", L"C:\\Apps\\Setup_data"},
        {L"C:\\Apps\\.exe", L"C:\\Apps\\", L".exe", L"", L"_data", L"C:\\Apps\\_data"},
        {L"C:Setup.exe", L"C:", L"Setup.exe", L"Setup", L"Setup_data", L"C:Setup_data"},
        {L"C:\\my.apps\\Setup", L"C:\\my.apps\\", L"Setup", L"Setup", L"Setup_data",
         L"C:\\my.apps\\Setup_data"},
        // '/' is no separator, so the dot search sees the whole tail.
        {L"C:\\a/b.c/Setup", L"C:\\", L"a/b.c/Setup", L"a/b", L"a/b_data", L"C:\\a/b_data"},
        {L"Setup.exe", L"", L"Setup.exe", L"Setup", L"Setup_data", L"\\Setup_data"},
        {L"", L"", L"", L"", L"_data", L"\\_data"},
        {L"C:\\Apps\\", L"C:\\Apps\\", L"", L"", L"_data", L"C:\\Apps\\_data"},
    };
    for (const PathsCase& c : cases) {
        const LauncherPaths paths = DeriveLauncherPaths(c.modulePath);
        // Several checks share one case, so the trace tells which module path a failure belongs
        // to.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.modulePath)));
        EXPECT_EQ(paths.programFolder, c.programFolder);
        EXPECT_EQ(paths.programFileName, c.programFileName);
        EXPECT_EQ(paths.baseName, c.baseName);
        EXPECT_EQ(paths.dataFileName, c.dataFileName);
        EXPECT_EQ(paths.dataFilePath, c.dataFilePath);
        // Folder and file name together must restore the module path exactly, so the split neither
        // drops nor adds a character.
        EXPECT_EQ(paths.programFolder + paths.programFileName, c.modulePath);
    }
}

struct ExpandCase {
    const wchar_t* message;
    const wchar_t* dataFileName;
    const wchar_t* shown;
};

// The match is exact in case and needs both percent signs, so "%CONFIG%" and an unclosed "%config"
// stay as they are. In "%%config%%" the placeholder begins at the second sign, which leaves one on
// each side: "%x%". An empty data file name simply removes the placeholder.
TEST(ExpandConfigName, ReplacesEachPlaceholderOnce) {
    const ExpandCase cases[] = {
        {L"%config% is corrupt.", L"Setup_data", L"Setup_data is corrupt."},
        {L"Cannot open %config%.\r\nExtract all of the zip file to run this program.", L"Setup_data",
         L"Cannot open Setup_data.\r\nExtract all of the zip file to run this program."},
        {L"Cannot start the process.", L"Setup_data", L"Cannot start the process."},
        {L"%config%%config%", L"x", L"xx"},
        // Inserted text is not searched again, so a name holding the placeholder ends.
        {L"%config% and %config%", L"%config%_data", L"%config%_data and %config%_data"},
        {L"%CONFIG% %config", L"x", L"%CONFIG% %config"},
        {L"%%config%%", L"x", L"%x%"},
        {L"", L"x", L""},
        {L"%config%", L"", L""},
    };
    for (const ExpandCase& c : cases) {
        EXPECT_EQ(ExpandConfigName(c.message, c.dataFileName), c.shown)
            << testing::PrintToString(std::wstring(c.message));
    }
}

} // namespace
