// The deployment build's command line: one table of lines and their verdicts, /norestart, what a
// refused line still tells, the help text, and the joining of the packaged arguments with the
// caller's tail.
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

struct NoRestartCase {
    const wchar_t* line;
    bool valid;
    bool noRestart;
    WindowMode windows;
};

// Deployment tools append /norestart out of habit: it is taken like the other switches, once, and
// changes nothing else.
TEST(LaunchCommand, NoRestartIsTakenOnceInAnyCase) {
    const NoRestartCase cases[] = {
        {L"Setup.exe", true, false, N},
        {L"Setup.exe /norestart", true, true, N},
        {L"Setup.exe -NoRestart /quiet", true, true, Q},
        {L"Setup.exe /passive /NORESTART /log a.log", true, true, P},
        {L"Setup.exe /quiet -- /norestart", true, false, Q}, // in the tail: the program's
        {L"Setup.exe /norestart /norestart", false, false, N},
        {L"Setup.exe /norestart:1", false, false, N},
        {L"Setup.exe /no-restart", false, false, N},
        {L"Setup.exe /? /norestart", false, false, N},
    };
    for (const NoRestartCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        const LaunchCommand command = ParseLaunchCommand(c.line);
        EXPECT_EQ(command.valid, c.valid);
        EXPECT_EQ(command.noRestart, c.noRestart);
        EXPECT_EQ(command.windows, c.windows);
    }
}

struct RefusedCase {
    const wchar_t* line;
    const wchar_t* logPath; // where the refusal is logged; empty: the line does not tell it plainly
    const wchar_t* problem;
};

// A refused line still names its log when exactly one /log FILE can be read whole from it, and says
// what was wrong, for that log.
TEST(LaunchCommand, RefusedLineTellsItsLogAndWhatWasWrong) {
    const RefusedCase cases[] = {
        {L"Setup.exe /bogus", L"", L"unknown switch /bogus"},
        {L"Setup.exe /log C:\\l.log /bogus", L"C:\\l.log", L"unknown switch /bogus"},
        {L"Setup.exe /Bogus /quiet -LOG \"C:\\my logs\\l.log\"", L"C:\\my logs\\l.log",
         L"unknown switch /Bogus"},
        {L"Setup.exe /log l.log stray", L"l.log", L"not a switch: stray"},
        {L"Setup.exe /log l.log /quiet /passive", L"l.log", L"/quiet and /passive together"},
        {L"Setup.exe /quiet /log l.log -Quiet", L"l.log", L"-Quiet given twice"},
        {L"Setup.exe /log l.log /?", L"l.log", L"/? must be given alone"},
        {L"Setup.exe /log l.log /help -- x", L"l.log", L"/help must be given alone"},
        {L"Setup.exe /log l.log --x", L"l.log", L"unknown switch --x"},
        // Two logs, or a /log whose FILE is missing: which file was meant is not plain.
        {L"Setup.exe /log a.log /log b.log", L"", L"/log given twice"},
        {L"Setup.exe /log", L"", L"/log without a FILE"},
        {L"Setup.exe /log /quiet", L"", L"/log without a FILE"},
        {L"Setup.exe /log \"\"", L"", L"/log without a FILE"},
        {L"Setup.exe /bogus /log a.log /log b.log", L"", L"unknown switch /bogus"},
        // A quote left open: the words before the one that holds it still read whole.
        {L"Setup.exe /log \"C:\\my logs\\l.log\" /x \"open", L"C:\\my logs\\l.log", L"a quote is not closed"},
        {L"Setup.exe /log l.log a\\\"b", L"l.log", L"a quote is not closed"},
        {L"Setup.exe /log \"unclosed", L"", L"a quote is not closed"},
        {L"Setup.exe /log \"C:\\a -- b.log\"", L"", L"a quote is not closed"},
        {L"Setup.exe /log a\"b\"c\"d", L"", L"a quote is not closed"},
        {L"Setup.exe \"/log\" l.log \"x", L"l.log", L"a quote is not closed"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        const LaunchCommand command = ParseLaunchCommand(c.line);
        EXPECT_FALSE(command.valid);
        EXPECT_EQ(command.logPath, c.logPath);
        EXPECT_EQ(command.problem, c.problem);
    }
}

TEST(LaunchCommand, ValidLineHasNoProblem) {
    for (const wchar_t* line :
         {L"Setup.exe", L"Setup.exe /quiet /norestart /log a.log -- /bogus \"", L"Setup.exe /?"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(line)));
        const LaunchCommand command = ParseLaunchCommand(line);
        EXPECT_TRUE(command.valid);
        EXPECT_EQ(command.problem, L"");
    }
}

TEST(LaunchCommand, HelpNamesEverySwitch) {
    const std::wstring help = CommandLineHelp(L"Setup.exe");
    for (const wchar_t* name : {L"/quiet", L"/passive", L"/norestart", L"/log FILE", L"-- ARGUMENTS"}) {
        EXPECT_NE(help.find(std::wstring(L"\r\n") + name + L"\t"), std::wstring::npos)
            << testing::PrintToString(std::wstring(name));
    }
    EXPECT_EQ(help.rfind(L"Setup.exe [/quiet | /passive] [/norestart] [/log FILE] [-- ARGUMENTS]\r\n", 0),
              0u);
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
