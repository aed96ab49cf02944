/*
 * Looks up a failure's message and exit code in one constant table, using the enum value as the
 * row index. The compile-time checks on order and size are what make that unchecked indexing
 * valid.
 */
#include "package/launch_failure.h"

#include <iterator>

namespace {

struct FailureRow {
    LaunchFailure failure;
    const wchar_t* message;
    uint32_t exitCode;
};

// In the order of the enum, which each row names so that the order can be checked.
constexpr FailureRow kFailures[] = {
    {LaunchFailure::kStartupFailed, L"", 9001},
    {LaunchFailure::kCannotOpenDataFile,
     L"Cannot open %config%.\r\nExtract all of the zip file to run this program.", 9002},
    {LaunchFailure::kCorruptDataFile, L"%config% is corrupt.", 9003},
    {LaunchFailure::kCannotCreateTempFiles, L"Cannot create temporary files.", 9004},
    {LaunchFailure::kCannotStartProcess, L"Cannot start the process.", 9005},
    {LaunchFailure::kInvalidCommandLine, L"Invalid command line.", 87},
};

constexpr bool RowsInEnumOrder() {
    for (size_t i = 0; i < std::size(kFailures); ++i) {
        if (static_cast<size_t>(kFailures[i].failure) != i) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInEnumOrder(), "one row per failure, in the order of LaunchFailure");
// The order check alone would accept a table that lacks its last row: five rows numbered 0 to 4
// are still in order. Here 5 would be compared with 5 + 1, and the build stops.
static_assert(std::size(kFailures) == static_cast<size_t>(LaunchFailure::kInvalidCommandLine) + 1,
              "a row for every failure");

// No range check at run time: failure must be one of the enumerators.
const FailureRow& RowOf(LaunchFailure failure) {
    return kFailures[static_cast<size_t>(failure)];
}

} // namespace

const wchar_t* LaunchFailureMessage(LaunchFailure failure) {
    return RowOf(failure).message;
}

uint32_t LaunchFailureExitCode(LaunchFailure failure) {
    return RowOf(failure).exitCode;
}
