#include "app/launch_record.h"

#include <windows.h>

#include "app/launcher_build.h"
#include "app/launcher_state.h"

namespace {

void Record(const std::wstring& text) {
    g_launcher.log.Line(text);
}

} // namespace

void RecordLaunchStart() {
    if (!g_launcher.log.IsOpen()) {
        return; // the data file is not even looked at without a log
    }
    Record(kLauncherBuildLine);
    Record(std::wstring(L"command line: ") + GetCommandLineW());
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (GetFileAttributesExW(g_launcher.dataFilePath.c_str(), GetFileExInfoStandard, &data)) {
        const uint64_t size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        Record(L"data file: " + g_launcher.dataFilePath + L" (" + DecimalText(size) + L" bytes)");
    } else {
        Record(L"data file: " + g_launcher.dataFilePath + L" (cannot be read, error " +
               DecimalText(GetLastError()) + L")");
    }
    if (g_launcher.command.noRestart) {
        Record(L"/norestart: the launcher never restarts; 3010 and 1641 are passed on");
    }
}

void RecordAccepted() {
    Record(L"data file accepted");
    Record(L"work folder: " + g_launcher.workFolderPath);
}

void RecordFailure(const std::wstring& message) {
    Record(L"failed: " + message);
    if (!g_launcher.failureReason.empty()) {
        Record(L"reason: " + g_launcher.failureReason);
    }
}

void RecordProgramStart(bool started) {
    const std::wstring commandLine =
        L"\"" + g_launcher.commandPath + L"\"" +
        (g_launcher.commandArguments.empty() ? L"" : L" " + g_launcher.commandArguments);
    Record((started ? L"program started: " : L"program not started: ") + commandLine);
}

void RecordProgramEnd() {
    Record(L"program exit code: " + DecimalText(g_launcher.exitCode));
}

void RecordLaunchEnd(uint32_t code) {
    if (!g_launcher.log.IsOpen()) {
        return;
    }
    // With no path set there was no work folder to report on.
    if (!g_launcher.workFolderPath.empty()) {
        Record(g_launcher.workFolderRemoved ? L"work folder removed"
                                            : L"work folder not removed: " + g_launcher.workFolderPath);
    }
    // Logs what the build really returns, so 0 when exit codes are off. The cast back to unsigned
    // keeps a code such as 0xC0000005 readable as 3221225477 instead of sign-extending it to 64
    // bits.
    Record(L"launcher exit code: " + DecimalText(static_cast<uint32_t>(ReportedExitCode(code))));
}
