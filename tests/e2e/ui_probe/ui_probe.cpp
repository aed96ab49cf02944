// Drives a GUI program for the end-to-end tests: starts it with a chosen environment, finds its
// dialogs and message boxes, reads their texts and placement, sends keys, presses OK and waits
// for the exit. Steps come as arguments and run in order; each step that learns something
// prints one JSON line on stdout. One probe process covers a whole case, since every process
// start under Wine costs about a second.
//
//   set NAME VALUE        environment variable for the program started next
//   launch EXE ARGTEXT    start EXE with ARGTEXT appended to its quoted path ("" for none)
//   no-window-rights      the program started next gets this desktop with the rights to read and
//                         enumerate it but not to create windows on it
//   hidden-station        the program started next runs on a window station of its own, which
//                         nobody sees (made with CreateWindowStationW, started through
//                         STARTUPINFO.lpDesktop)
//   windows               list the started program's top-level windows by class: all of them, and
//                         those shown
//   dialog MS             wait for a visible dialog-class window of the started program
//   box MS                the same, but only one with a button (a message box, not the progress
//                         dialog)
//   find CLASS CAPTION MS wait for a top-level window by class and caption ("*" for any)
//   send KEY              post escape | altf4 | close to the current window
//   alive                 once the current window has handled everything posted to it so far
//                         (the keys sent; the held-work launcher tells), report whether it is
//                         still shown
//   held MS               wait until the started launcher (its held-work test build) holds its
//                         work before the extraction
//   release               let the held work of the started launcher go
//   signal NAME           set the named manual-reset event NAME (made if nobody has it yet)
//   ended PID MS          wait until the process PID has ended
//   end PID MS            end the process PID (a program a test caused) and wait until it has
//   ok                    press the current window's OK button
//   gone MS               wait for the current window to go away
//   wait MS               wait for the started program to end (ended by force after MS); reports
//                         its exit code and the time it ended
//   sleep MS
//   until-file PATH MS    wait until PATH exists, so the test can look at the screen meanwhile
//   lock PATH             open PATH for writing and keep it open until the probe ends
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/json_line.h"

namespace {

struct Probe {
    PROCESS_INFORMATION process{};
    bool withoutWindowRights = false;
    bool onHiddenStation = false;
    HWND window = nullptr;
    HANDLE locked = INVALID_HANDLE_VALUE;
    ULONGLONG launchedAt = GetTickCount64();
};

void Emit(const JsonLine& line) {
    std::printf("%s\n", line.Str().c_str());
    std::fflush(stdout);
}

int64_t Elapsed(const Probe& probe) {
    return static_cast<int64_t>(GetTickCount64() - probe.launchedAt);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

struct WindowSearch {
    DWORD processId;
    bool needsButton;
    HWND found;
};

BOOL CALLBACK HasButton(HWND child, LPARAM param) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0 && IsWindowVisible(child)) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK MatchDialogOfProcess(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window) || ClassOf(window) != L"#32770") {
        return TRUE;
    }
    bool button = false;
    EnumChildWindows(window, HasButton, reinterpret_cast<LPARAM>(&button));
    if (search->needsButton && !button) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

struct Children {
    std::vector<std::wstring> statics;
    std::vector<std::wstring> buttons;
    std::vector<HWND> buttonHandles;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    auto* children = reinterpret_cast<Children*>(param);
    const std::wstring cls = ClassOf(child);
    // Message boxes may create buttons for every kind of box and hide the ones not asked for.
    if (_wcsicmp(cls.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
        children->buttons.push_back(TextOf(child));
        children->buttonHandles.push_back(child);
    } else if (_wcsicmp(cls.c_str(), L"Static") == 0 && IsWindowVisible(child) &&
               (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
        children->statics.push_back(TextOf(child));
    }
    return TRUE;
}

Children ChildrenOf(HWND window) {
    Children children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

void EmitWindow(const Probe& probe, const char* event, HWND window) {
    JsonLine line;
    line.Text("event", std::wstring(event, event + strlen(event))).Flag("found", window != nullptr);
    if (window != nullptr) {
        RECT rect{};
        GetWindowRect(window, &rect);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const Children children = ChildrenOf(window);
        line.Text("class", ClassOf(window))
            .Text("caption", TextOf(window))
            .Texts("statics", children.statics)
            .Texts("buttons", children.buttons)
            .Rect("rect", rect)
            .Rect("workarea", work);
    }
    DWORD code = 0;
    const bool running = probe.process.hProcess != nullptr &&
                         GetExitCodeProcess(probe.process.hProcess, &code) && code == STILL_ACTIVE;
    line.Flag("running", running).Number("elapsed_ms", Elapsed(probe));
    Emit(line);
}

struct ProcessWindows {
    DWORD processId;
    std::vector<std::wstring> all;
    std::vector<std::wstring> visible;
};

BOOL CALLBACK CollectOfProcess(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<ProcessWindows*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == found->processId) {
        found->all.push_back(ClassOf(window));
        if (IsWindowVisible(window)) {
            found->visible.push_back(ClassOf(window));
        }
    }
    return TRUE;
}

void ReportWindows(const Probe& probe) {
    ProcessWindows found{probe.process.dwProcessId, {}, {}};
    if (probe.process.hProcess != nullptr) {
        EnumWindows(CollectOfProcess, reinterpret_cast<LPARAM>(&found));
    }
    JsonLine line;
    line.Text("event", L"windows")
        .Texts("all", found.all)
        .Texts("visible", found.visible)
        .Number("elapsed_ms", Elapsed(probe));
    Emit(line);
}

bool ProcessEnded(const Probe& probe) {
    return probe.process.hProcess != nullptr &&
           WaitForSingleObject(probe.process.hProcess, 0) == WAIT_OBJECT_0;
}

// Puts the probe's thread on a handle to its own desktop that may read and enumerate it but not
// create windows on it; LeaveLimitedDesktop puts it back. Wine gives a new process a copy of its
// creator's thread desktop handle, with the same rights: a program started meanwhile runs as on a
// desktop whose owner lets it in but allows it no windows.
bool EnterLimitedDesktop(HDESK& original, HDESK& limited) {
    original = GetThreadDesktop(GetCurrentThreadId());
    wchar_t name[256] = {};
    DWORD length = 0;
    if (original == nullptr || !GetUserObjectInformationW(original, UOI_NAME, name, sizeof name, &length)) {
        return false;
    }
    limited = OpenDesktopW(name, 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE);
    if (limited != nullptr && !SetThreadDesktop(limited)) {
        CloseDesktop(limited);
        limited = nullptr;
    }
    return limited != nullptr;
}

// The thread's own handle (original) is never closed: GetThreadDesktop's handles are not the caller's.
bool LeaveLimitedDesktop(HDESK original, HDESK limited) {
    if (limited == nullptr) {
        return true;
    }
    if (!SetThreadDesktop(original)) {
        return false;
    }
    CloseDesktop(limited);
    return true;
}

struct HiddenStation {
    std::wstring desktopName; // "station\\desktop" for STARTUPINFO.lpDesktop; empty when not made
    bool visible = true;      // the station's WSF_VISIBLE, as the started program will read it
};

// A window station of the probe's own with one desktop. Its handles stay open until the probe ends,
// so the station lives as long as the program started on it may need it.
HiddenStation MakeHiddenStation() {
    HiddenStation made;
    const std::wstring stationName = L"tarnwick-hidden-" + std::to_wstring(GetCurrentProcessId());
    const HWINSTA own = GetProcessWindowStation();
    const HWINSTA station = CreateWindowStationW(stationName.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
    if (station == nullptr || !SetProcessWindowStation(station)) {
        return made;
    }
    // A desktop is made on the process window station: the probe's is switched there and back.
    const HDESK desktop = CreateDesktopW(L"unseen", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetProcessWindowStation(own);
    if (desktop == nullptr) {
        return made;
    }
    USEROBJECTFLAGS flags{};
    DWORD length = 0;
    if (GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &length)) {
        made.visible = (flags.dwFlags & WSF_VISIBLE) != 0;
    }
    made.desktopName = stationName + L"\\unseen";
    return made;
}

void Launch(Probe& probe, const std::wstring& exe, const std::wstring& argText) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!argText.empty()) {
        commandLine += L" " + argText;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const HiddenStation hidden = probe.onHiddenStation ? MakeHiddenStation() : HiddenStation{};
    const bool placed = !probe.onHiddenStation || !hidden.desktopName.empty();
    if (!hidden.desktopName.empty()) {
        startup.lpDesktop = const_cast<wchar_t*>(hidden.desktopName.c_str());
    }
    probe.launchedAt = GetTickCount64();
    FILETIME launchTime;
    GetSystemTimePreciseAsFileTime(&launchTime);
    HDESK original = nullptr;
    HDESK limited = nullptr;
    const bool entered = !probe.withoutWindowRights || EnterLimitedDesktop(original, limited);
    // Wine, rarely, loses a new process in its own start-up and reports ERROR_INTERNAL_ERROR: the
    // launcher never ran, so the start is tried again, at most twice, and the event says so.
    constexpr int kStartTries = 3;
    BOOL ok = FALSE;
    DWORD error = ERROR_SUCCESS;
    int tries = 0;
    do {
        ++tries;
        ok = entered && placed &&
             CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &probe.process);
        error = ok ? ERROR_SUCCESS : GetLastError();
    } while (!ok && error == ERROR_INTERNAL_ERROR && tries < kStartTries);
    // The new process holds its own copy of the handle by now: the probe's next steps see the
    // desktop with all of the probe's rights.
    const bool restored = LeaveLimitedDesktop(original, limited);
    JsonLine line;
    // The same clock as the recorder's start time, so a benchmark can subtract the two.
    const int64_t launchValue = static_cast<int64_t>(
        (static_cast<uint64_t>(launchTime.dwHighDateTime) << 32) | launchTime.dwLowDateTime);
    line.Text("event", L"launched").Flag("ok", ok != 0).Number("time", launchValue);
    if (tries > 1) {
        line.Number("tries", tries);
    }
    if (ok) {
        line.Number("pid", probe.process.dwProcessId);
    } else {
        line.Number("error", error);
    }
    if (probe.withoutWindowRights) {
        line.Flag("without_window_rights", entered).Flag("desktop_restored", restored);
    }
    if (probe.onHiddenStation) {
        line.Flag("hidden_station", placed).Flag("station_visible", hidden.visible);
    }
    Emit(line);
}

void WaitForDialog(Probe& probe, bool needsButton, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    WindowSearch search{probe.process.dwProcessId, needsButton, nullptr};
    while (GetTickCount64() < deadline && !ProcessEnded(probe)) {
        EnumWindows(MatchDialogOfProcess, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            break;
        }
        Sleep(5);
    }
    probe.window = search.found;
    EmitWindow(probe, needsButton ? "box" : "dialog", probe.window);
}

void FindByCaption(Probe& probe, const std::wstring& cls, const std::wstring& caption, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    HWND found = nullptr;
    while (found == nullptr && GetTickCount64() < deadline) {
        found = FindWindowW(cls == L"*" ? nullptr : cls.c_str(), caption == L"*" ? nullptr : caption.c_str());
        if (found == nullptr) {
            Sleep(20);
        }
    }
    probe.window = found;
    EmitWindow(probe, "find", found);
}

// Keys are posted, not injected: there is no window manager to give the dialog the focus.
void SendKey(const Probe& probe, const std::wstring& key) {
    if (key == L"escape") {
        PostMessageW(probe.window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageW(probe.window, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    } else if (key == L"altf4") {
        // Bit 29: the Alt key is down, which makes this a system key.
        PostMessageW(probe.window, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
        PostMessageW(probe.window, WM_SYSKEYDOWN, VK_F4, 0x203E0001);
        PostMessageW(probe.window, WM_SYSKEYUP, VK_F4, 0xE03E0001);
        PostMessageW(probe.window, WM_KEYUP, VK_MENU, 0xC0380001);
    } else if (key == L"close") {
        PostMessageW(probe.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

// The held-work launcher's events, named after its process id; either side may create them first.
HANDLE HoldEvent(const Probe& probe, const wchar_t* which, BOOL manualReset = TRUE) {
    const std::wstring name =
        std::wstring(L"Local\\tarnwick-work-") + which + L"-" + std::to_wstring(probe.process.dwProcessId);
    return probe.process.hProcess == nullptr ? nullptr
                                             : CreateEventW(nullptr, manualReset, FALSE, name.c_str());
}

// Posted messages are taken from the queue in order, each handled before the next is taken. The
// held-work launcher sets its fence event when its dialog's thread takes the fence message posted
// after the keys: by then the keys have been handled. False when the window went away first.
bool HandledAllPosted(const Probe& probe, DWORD timeoutMs) {
    const UINT fenceMessage = RegisterWindowMessageW(L"tarnwick-work-fence");
    const HANDLE fence = HoldEvent(probe, L"fence", FALSE);
    bool handled = false;
    if (fence != nullptr && fenceMessage != 0 && PostMessageW(probe.window, fenceMessage, 0, 0)) {
        const HANDLE either[] = {fence, probe.process.hProcess};
        handled = WaitForMultipleObjects(2, either, FALSE, timeoutMs) == WAIT_OBJECT_0;
    }
    if (fence != nullptr) {
        CloseHandle(fence);
    }
    return handled;
}

void ReportAlive(const Probe& probe) {
    const bool handled = probe.window != nullptr && HandledAllPosted(probe, 60000);
    const bool window = probe.window != nullptr && IsWindow(probe.window) && IsWindowVisible(probe.window);
    JsonLine line;
    line.Text("event", L"alive")
        .Flag("handled", handled)
        .Flag("window", window)
        .Flag("exited", ProcessEnded(probe))
        .Number("elapsed_ms", Elapsed(probe));
    Emit(line);
}

void WaitHeld(const Probe& probe, DWORD timeoutMs) {
    const HANDLE held = HoldEvent(probe, L"held");
    bool holds = false;
    if (held != nullptr) {
        const HANDLE either[] = {held, probe.process.hProcess};
        holds = WaitForMultipleObjects(2, either, FALSE, timeoutMs) == WAIT_OBJECT_0;
        CloseHandle(held);
    }
    JsonLine line;
    line.Text("event", L"held").Flag("held", holds).Number("elapsed_ms", Elapsed(probe));
    Emit(line);
}

void Release(const Probe& probe) {
    const HANDLE release = HoldEvent(probe, L"release");
    const bool released = release != nullptr && SetEvent(release);
    JsonLine line;
    line.Text("event", L"release").Flag("ok", released).Number("elapsed_ms", Elapsed(probe));
    Emit(line);
    if (release != nullptr) {
        CloseHandle(release);
    }
}

bool WaitGone(const Probe& probe, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (probe.window != nullptr && IsWindow(probe.window) && IsWindowVisible(probe.window)) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

// BM_CLICK on the OK button; the box's own IDOK command when a click does not close it.
void PressOk(const Probe& probe) {
    const Children children = ChildrenOf(probe.window);
    HWND button = GetDlgItem(probe.window, IDOK);
    if (button == nullptr && !children.buttonHandles.empty()) {
        button = children.buttonHandles.front();
    }
    if (button != nullptr) {
        PostMessageW(button, BM_CLICK, 0, 0);
    }
    bool closed = WaitGone(probe, 2000);
    const bool clicked = closed;
    if (!closed) {
        PostMessageW(probe.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        closed = WaitGone(probe, 2000);
    }
    JsonLine line;
    line.Text("event", L"ok").Flag("clicked", clicked).Flag("closed", closed);
    Emit(line);
}

void ReportGone(const Probe& probe, DWORD timeoutMs) {
    const bool gone = WaitGone(probe, timeoutMs);
    JsonLine line;
    line.Text("event", L"gone").Flag("gone", gone).Number("elapsed_ms", Elapsed(probe));
    Emit(line);
}

void WaitForExit(const Probe& probe, DWORD timeoutMs) {
    JsonLine line;
    line.Text("event", L"exit");
    if (probe.process.hProcess == nullptr) {
        line.Flag("launched", false);
    } else if (WaitForSingleObject(probe.process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(probe.process.hProcess, &code);
        line.Flag("timeout", false).Number("code", code);
        // FILETIME of the end, the clock of the files' times, so a test can order the two.
        FILETIME created, ended, kernel, user;
        if (GetProcessTimes(probe.process.hProcess, &created, &ended, &kernel, &user)) {
            line.Number("end_time", static_cast<int64_t>((static_cast<uint64_t>(ended.dwHighDateTime) << 32) |
                                                         ended.dwLowDateTime));
        }
    } else {
        TerminateProcess(probe.process.hProcess, 259);
        line.Flag("timeout", true);
    }
    line.Number("elapsed_ms", Elapsed(probe));
    Emit(line);
}

void WaitForFile(const std::wstring& path, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    const auto exists = [&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
    while (!exists() && GetTickCount64() < deadline) {
        Sleep(20);
    }
    const bool found = exists();
    JsonLine line;
    line.Text("event", L"until-file").Flag("found", found);
    Emit(line);
}

void Signal(const std::wstring& name) {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    const bool set = event != nullptr && SetEvent(event);
    JsonLine line;
    line.Text("event", L"signal").Flag("ok", set);
    Emit(line);
    if (event != nullptr) {
        CloseHandle(event);
    }
}

// A process that is already gone cannot be opened: that counts as ended.
void WaitEnded(DWORD processId, DWORD timeoutMs) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    const bool ended = process == nullptr || WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    JsonLine line;
    line.Text("event", L"ended").Flag("ended", ended).Flag("opened", process != nullptr);
    Emit(line);
    if (process != nullptr) {
        CloseHandle(process);
    }
}

void End(DWORD processId, DWORD timeoutMs) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId);
    const bool terminated = process != nullptr && TerminateProcess(process, 1);
    const bool ended = process != nullptr && WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    JsonLine line;
    line.Text("event", L"end")
        .Flag("opened", process != nullptr)
        .Flag("terminated", terminated)
        .Flag("ended", ended);
    Emit(line);
    if (process != nullptr) {
        CloseHandle(process);
    }
}

void Lock(Probe& probe, const std::wstring& path) {
    probe.locked = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    JsonLine line;
    line.Text("event", L"lock").Flag("ok", probe.locked != INVALID_HANDLE_VALUE);
    Emit(line);
}

// Each step: its name, how many arguments follow it.
struct Step {
    const wchar_t* name;
    size_t arguments;
};
constexpr Step kSteps[] = {{L"set", 2},
                           {L"launch", 2},
                           {L"dialog", 1},
                           {L"box", 1},
                           {L"find", 3},
                           {L"send", 1},
                           {L"alive", 0},
                           {L"held", 1},
                           {L"release", 0},
                           {L"signal", 1},
                           {L"ended", 2},
                           {L"end", 2},
                           {L"ok", 0},
                           {L"gone", 1},
                           {L"wait", 1},
                           {L"sleep", 1},
                           {L"until-file", 2},
                           {L"lock", 1},
                           {L"no-window-rights", 0},
                           {L"hidden-station", 0},
                           {L"windows", 0}};

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    Probe probe;
    for (size_t i = 0; i < args.size();) {
        const std::wstring& name = args[i];
        const Step* step = nullptr;
        for (const Step& s : kSteps) {
            if (name == s.name) {
                step = &s;
            }
        }
        if (step == nullptr || i + 1 + step->arguments > args.size()) {
            std::fprintf(stderr, "ui_probe: bad step %ls\n", name.c_str());
            return 2;
        }
        const size_t a = i + 1;
        const auto ms = [&](size_t k) { return static_cast<DWORD>(_wtoi(args[k].c_str())); };
        if (name == L"set") {
            SetEnvironmentVariableW(args[a].c_str(), args[a + 1].c_str());
        } else if (name == L"launch") {
            Launch(probe, args[a], args[a + 1]);
        } else if (name == L"no-window-rights") {
            probe.withoutWindowRights = true;
        } else if (name == L"hidden-station") {
            probe.onHiddenStation = true;
        } else if (name == L"windows") {
            ReportWindows(probe);
        } else if (name == L"dialog" || name == L"box") {
            WaitForDialog(probe, name == L"box", ms(a));
        } else if (name == L"find") {
            FindByCaption(probe, args[a], args[a + 1], ms(a + 2));
        } else if (name == L"send") {
            SendKey(probe, args[a]);
        } else if (name == L"alive") {
            ReportAlive(probe);
        } else if (name == L"held") {
            WaitHeld(probe, ms(a));
        } else if (name == L"release") {
            Release(probe);
        } else if (name == L"signal") {
            Signal(args[a]);
        } else if (name == L"ended") {
            WaitEnded(ms(a), ms(a + 1));
        } else if (name == L"end") {
            End(ms(a), ms(a + 1));
        } else if (name == L"ok") {
            PressOk(probe);
        } else if (name == L"gone") {
            ReportGone(probe, ms(a));
        } else if (name == L"wait") {
            WaitForExit(probe, ms(a));
        } else if (name == L"until-file") {
            WaitForFile(args[a], ms(a + 1));
        } else if (name == L"sleep") {
            Sleep(ms(a));
        } else if (name == L"lock") {
            Lock(probe, args[a]);
        }
        i = a + step->arguments;
    }
    return 0;
}
