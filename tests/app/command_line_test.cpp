// The deployment build's command line: one table of lines and their verdicts, and the joining of
// the packaged arguments with the caller's tail.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

// These fill the windows column below, which is checked for refused lines as well as valid ones.
constexpr WindowMode N = WindowMode::kNormal;
constexpr WindowMode P = WindowMode::kPassive;
constexpr WindowMode Q = WindowMode::kQuiet;

// One whole command line, program name included, and what the parser must make of it. A refused
// line expects help to be false even when it contains /?.
struct LineCase {
    const wchar_t* line;
    bool valid;
    bool help;
    WindowMode windows;
    // The path without its surrounding quotes but with its inner blanks, as the row with "C:\my
    // logs\setup.log" shows.
    const wchar_t* logPath;
    // Raw text, quotes and backslashes included. The separator takes one blank on each side, so of
    // the two blanks after "--" in the "two blanks kept" row the second belongs to the tail.
    const wchar_t* tail;
};

// Some rows differ only slightly but pin down separate rules. After /log, "-setup.log" is taken as
// a path, while "/quiet" is not: that line is refused and still counts as quiet. When /quiet and
// /passive are both given, the refused line reports quiet. Tabs may separate switches, but not set
// off the "--" separator.
TEST(LaunchCommand, TableOfLines) {
    const LineCase cases[] = {
        // Nothing given: the usual launch.
        {L"Setup.exe", true, false, N, L"", L""},
        {L"\"C:\\My Apps\\Setup.exe\"", true, false, N, L"", L""},
        {L"\"C:\\My Apps\\Setup.exe\"   ", true, false, N, L"", L""},
        // Switches, either sign, any case.
        {L"Setup.exe /quiet", true, false, Q, L"", L""},
        {L"Setup.exe -QUIET", true, false, Q, L"", L""},
        {L"Setup.exe /Passive", true, false, P, L"", L""},
        {L"Setup.exe\t/passive", true, false, P, L"", L""},
        {L"Setup.exe /log C:\\logs\\setup.log", true, false, N, L"C:\\logs\\setup.log", L""},
        {L"Setup.exe -Log \"C:\\my logs\\setup.log\" /quiet", true, false, Q, L"C:\\my logs\\setup.log", L""},
        {L"Setup.exe /quiet /log -setup.log", true, false, Q, L"-setup.log", L""},
        // The program name is never read as a switch or a separator.
        {L"\"C:\\a -- b\\Setup.exe\" /quiet", true, false, Q, L"", L""},
        {L"\"C:\\a\\-quiet.exe\"", true, false, N, L"", L""},
        // The tail: everything after the first " -- ", unchanged.
        {L"Setup.exe -- \"A B\" C\\\"D \"\"", true, false, N, L"", L"\"A B\" C\\\"D \"\""},
        {L"Setup.exe /quiet -- /passive -- x", true, false, Q, L"", L"/passive -- x"},
        {L"Setup.exe --  two blanks kept ", true, false, N, L"", L" two blanks kept "},
        {L"Setup.exe /passive --", true, false, P, L"", L""},
        {L"Setup.exe -- ", true, false, N, L"", L""},
        // Help stands alone.
        {L"Setup.exe /?", true, true, N, L"", L""},
        {L"Setup.exe -HELP", true, true, N, L"", L""},
        // Refused; a refused line that asks for /quiet or /passive still gets no box.
        {L"Setup.exe /passive /bogus", false, false, P, L"", L""},
        {L"Setup.exe /bogus -PASSIVE", false, false, P, L"", L""},
        {L"Setup.exe /quiet /passive", false, false, Q, L"", L""},
        {L"Setup.exe /quiet /quiet", false, false, Q, L"", L""},
        {L"Setup.exe /log", false, false, N, L"", L""},
        {L"Setup.exe /log \"\"", false, false, N, L"", L""},
        {L"Setup.exe /log /quiet", false, false, Q, L"", L""},
        {L"Setup.exe /log a.log /log b.log", false, false, N, L"", L""},
        {L"Setup.exe /silent", false, false, N, L"", L""},
        {L"Setup.exe quiet", false, false, N, L"", L""},
        {L"Setup.exe /", false, false, N, L"", L""},
        {L"Setup.exe --quiet", false, false, N, L"", L""},
        {L"Setup.exe /quiet --x", false, false, Q, L"", L""},
        {L"Setup.exe /quiet\t--\tA", false, false, Q, L"", L""},
        {L"Setup.exe /log \"C:\\a -- b.log\"", false, false, N, L"", L""},
        {L"Setup.exe /log \"unclosed", false, false, N, L"", L""},
        {L"Setup.exe /? /quiet", false, false, Q, L"", L""},
        {L"Setup.exe /? -- A", false, false, N, L"", L""},
        {L"Setup.exe /help --", false, false, N, L"", L""},
    };
    for (const LineCase& c : cases) {
        // Names the row in a failure message, since all rows share the same expectations below.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        const LaunchCommand command = ParseLaunchCommand(c.line);
        // EXPECT rather than ASSERT lets one run report each wrong field and go on to the
        // remaining rows.
        EXPECT_EQ(command.valid, c.valid);
        EXPECT_EQ(command.help, c.help);
        EXPECT_EQ(command.windows, c.windows);
        EXPECT_EQ(command.logPath, c.logPath);
        EXPECT_EQ(command.tail, c.tail);
    }
}

// The two parts and the exact text expected from joining them, blanks included.
struct JoinCase {
    const wchar_t* packaged;
    const wchar_t* tail;
    const wchar_t* joined;
};

// One blank goes between the parts only when neither is empty, and nothing is trimmed: "/S " and "
// A" give three blanks, one from each part and one from the join. With an empty packaged part, "A
// B" gets no leading blank.
TEST(ProgramArguments, PackagedFirstThenTheTail) {
    const JoinCase cases[] = {
        {L"", L"", L""},
        {L"/S", L"", L"/S"},
        {L"", L"A B", L"A B"},
        {L"/S", L"A B", L"/S A B"},
        {L"/S ", L" A", L"/S   A"},
    };
    for (const JoinCase& c : cases) {
        // The message shows both parts in quotes, so that blanks at their ends can be seen.
        EXPECT_EQ(JoinProgramArguments(c.packaged, c.tail), c.joined)
            << testing::PrintToString(std::wstring(c.packaged)) << " + "
            << testing::PrintToString(std::wstring(c.tail));
    }
}

} // namespace
