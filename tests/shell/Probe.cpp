// skyvale-probe: small Win32 errands for the end-to-end tests, which run it under Wine.
// Texts on the command line and in the output are UTF-8; windows are named by decimal handles.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

// Goes to stdout for --help and to stderr, with exit status 2, for an unknown command. The
// commands are matched by name in main, so a new one needs both a branch there and its lines here.
const char Usage[] =
    "usage: skyvale-probe COMMAND ...\n"
    "  find CLASS TITLE TIMEOUT_MS   wait for a top-level window ('-' matches any); print it\n"
    "  children HWND                 print the child windows of a window\n"
    "  box CAPTION TIMEOUT_MS        wait for a message box, print its text, press its OK\n"
    "  host WIDTH HEIGHT SECONDS     show a window, print it, run until closed or time is up\n"
    "  post HWND MESSAGE WPARAM      post a message (numbers in decimal)\n"
    "  exists HWND                   exit status 0 when the window exists\n"
    "  above HWND OTHER              exit status 0 when the window is in front of OTHER\n"
    "  focus HWND                    print the control that has the focus in the window's thread\n"
    "  keys HWND VK...               bring the window to the front, as a click on it would,\n"
    "                                then press the keys in order and release them in reverse\n"
    "  record FILE ARG...            append the arguments to FILE, one line\n"
    "  desktop                       bring the desktop to the front; print the desktop window\n"
    "                                and the foreground window\n"
    "  monitors                      print the monitor count, the virtual screen and each\n"
    "                                monitor's rectangle\n"
    "  listen X Y W H SECONDS FILE   show a window at X, Y, print it, and append a line to FILE\n"
    "                                for every key and button press it receives\n"
    "  send HWND MESSAGE WPARAM      send a message and wait up to 5 s for it to be handled\n"
    "  post-thread HWND MESSAGE WPARAM\n"
    "                                post a message to the thread of the window\n"
    "  show HWND COMMAND             ShowWindow with that command\n"
    "  place HWND AFTER X Y W H FLAGS\n"
    "                                SetWindowPos; AFTER is a handle or -1 topmost, -2 not\n"
    "                                topmost, 0 top, 1 bottom\n"
    "  destroy HWND                  try to destroy the window\n"
    "  front HWND                    raise the window above every other and make it the\n"
    "                                foreground window\n"
    "  state HWND                    print the window, the foreground window, and whether it is\n"
    "                                in front: no visible window of another thread above it\n"
    "  screen X Y W H                read the screen's rectangle back; print how many of its\n"
    "                                pixels are black and how many are white\n"
    "  resolution W H                change the display's resolution\n"
    "  paint-child HWND SECONDS      fill the window's client area with a red child window of\n"
    "                                this process, print it, and keep it for SECONDS\n"
    "  glyphs FACE POINTS HWND       draw the texts of the window's children in that font and\n"
    "                                print the characters that come out as no glyph, and the\n"
    "                                visible buttons and labels whose text does not fit them\n"
    "  run COMMAND-LINE SECONDS      start the command line as it is, as the system's settings\n"
    "                                start a registered one, wait for its end, print its\n"
    "                                whole exit code\n";

// Passing -1 as the length makes the size include the closing NUL: "ab" gives 3, the buffer takes
// 3 bytes, and the resize cuts it back to 2. A failed conversion gives size 0 and so an empty
// string.
std::string Utf8(const std::wstring& text)
{
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size > 0 ? size - 1 : 0));
    return out;
}

// Text beyond 1023 characters is cut off. The buffer starts empty, so a window without text, or a
// handle that names none, gives an empty string.
std::wstring TextOf(HWND window)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

// Window handles have only 32 significant bits, even in a 64-bit process, so an unsigned long
// carries them whole. HandleArg reads the number back.
unsigned long HandleValue(HWND window)
{
    return static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window));
}

// Text that does not start with a number becomes 0, the null handle.
HWND HandleArg(const wchar_t* text)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(wcstoul(text, nullptr, 10)));
}

// Prints one line of key=value pairs, the form in which several commands report a window. The
// title stands last because it may contain blanks. The Win32 function of the same name takes three
// arguments; calls inside this namespace find this one.
void PrintWindow(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Width and height are differences of the screen edges: left 100 and right 740 give w=640.
    // GA_PARENT is asked for instead of GetParent, which would return the owner for an owned
    // top-level window and so repeat the field before it.
    printf("hwnd=%lu pid=%lu x=%ld y=%ld w=%ld h=%ld style=0x%08lx exstyle=0x%08lx owner=%lu "
           "parent=%lu visible=%d class=%s title=%s\n",
           HandleValue(window), process, rect.left, rect.top, rect.right - rect.left,
           rect.bottom - rect.top, static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
           static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)),
           HandleValue(GetWindow(window, GW_OWNER)), HandleValue(GetAncestor(window, GA_PARENT)),
           IsWindowVisible(window) ? 1 : 0, Utf8(ClassOf(window)).c_str(),
           Utf8(TextOf(window)).c_str());
    // Output to a pipe is buffered, and some commands keep running after this line. Without the
    // flush the caller would get the handle only when the window is already gone.
    fflush(stdout);
}

// Polls every 50 ms. A window that exists but is still hidden counts as not there yet. The search
// comes before the time check, so a timeout of 0 still looks once.
HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowW(className, title);
        if (window != nullptr && IsWindowVisible(window)) {
            return window;
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it is 32.
        if (GetTickCount() - start >= timeoutMs) {
            return nullptr;
        }
        Sleep(50);
    }
}

// FindWindowW takes a null class or title as "any", which is what "-" stands for on the command
// line.
const wchar_t* AnyOrName(const wchar_t* text)
{
    return wcscmp(text, L"-") == 0 ? nullptr : text;
}

// Runs the window's messages for the given number of seconds, then destroys the window.
int RunFor(HWND window, const wchar_t* seconds)
{
    // The limit arrives as a message in the same queue as the window's own, so one loop serves
    // both: "5" sets a timer of 5000 ms.
    SetTimer(window, 1, static_cast<UINT>(wcstoul(seconds, nullptr, 10) * 1000), nullptr);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT, which HostProc and ListenerProc post when their window is
    // destroyed, and -1 for an error. Comparing with > 0 ends the loop on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The timer message is caught before it is dispatched. The break is needed because a
        // window procedure that posts no WM_QUIT, such as paint-child's, would leave the loop
        // waiting.
        if (message.message == WM_TIMER && message.hwnd == window) {
            DestroyWindow(window);
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// The count includes the program and the command word, so three arguments make 5. The exit status
// is 2 for wrong usage, 1 when the time ran out and 0 when the window was printed.
int Find(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fputs(Usage, stderr);
        return 2;
    }
    HWND window =
        WaitForWindow(AnyOrName(argv[2]), AnyOrName(argv[3]), wcstoul(argv[4], nullptr, 10));
    if (window == nullptr) {
        fprintf(stderr, "skyvale-probe: no such window\n");
        return 1;
    }
    PrintWindow(window);
    return 0;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM)
{
    PrintWindow(child);
    // TRUE keeps the enumeration going; FALSE would end it after the first child.
    return TRUE;
}

int Children(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fputs(Usage, stderr);
        return 2;
    }
    // This goes down through children of children too. A null parent, as HandleArg makes of "0",
    // lists the top-level windows instead.
    EnumChildWindows(HandleArg(argv[2]), PrintChild, 0);
    return 0;
}

// Called for the children of a message box. Statics without text, such as one that holds only an
// icon, are passed over; if several had text, the last would win. lParam points to the string in
// Box.
BOOL CALLBACK CollectStaticText(HWND child, LPARAM lParam)
{
    if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 && !TextOf(child).empty()) {
        *reinterpret_cast<std::wstring*>(lParam) = TextOf(child);
    }
    return TRUE;
}

// A message box is a dialog of class #32770; its text is its one static control with text.
int Box(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fputs(Usage, stderr);
        return 2;
    }
    // Here the caption goes to the search as it is, so "-" means a box with that caption and not
    // any box.
    HWND box = WaitForWindow(L"#32770", argv[2], wcstoul(argv[3], nullptr, 10));
    if (box == nullptr) {
        fprintf(stderr, "skyvale-probe: no message box\n");
        return 1;
    }
    std::wstring text;
    EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&text));
    DWORD process = 0;
    GetWindowThreadProcessId(box, &process);
    printf("text=%s\nowner=%lu\npid=%lu\n", Utf8(text).c_str(),
           HandleValue(GetWindow(box, GW_OWNER)), process);
    fflush(stdout);
    // Comes after text, owner and process have been read, since the box goes away once it handles
    // this. Posting instead of sending lets the probe end without waiting for the box's thread.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Ends the loop in RunFor when the window is closed before its time is up.
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Stands in for the display settings' preview pane, or for whatever program is in front.
int Host(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fputs(Usage, stderr);
        return 2;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Window classes registered by a program belong to its process, so several probes can run at
    // once with the same class name.
    windowClass.lpszClassName = L"SkyvaleProbeHost";
    RegisterClassW(&windowClass);
    // Width and height are the outer size, frame and title bar included, so the client area comes
    // out smaller than the arguments.
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Probe host",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                  static_cast<int>(wcstol(argv[2], nullptr, 10)),
                                  static_cast<int>(wcstol(argv[3], nullptr, 10)), nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    SetForegroundWindow(window);
    PrintWindow(window);
    // The system may refuse SetForegroundWindow, so the window that is really in front is printed
    // for the caller to compare with the handle above.
    printf("foreground=%lu\n", HandleValue(GetForegroundWindow()));
    fflush(stdout);
    return RunFor(window, argv[4]);
}

// Success means only that the message was put in the queue, not that it was handled; Send waits
// for that. lParam is 0 in both.
int Post(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fputs(Usage, stderr);
        return 2;
    }
    return PostMessageW(HandleArg(argv[2]), static_cast<UINT>(wcstoul(argv[3], nullptr, 10)),
                        wcstoul(argv[4], nullptr, 10), 0)
               ? 0
               : 1;
}

// Walks the z-order down from the first window; the top-level windows of every process share it.
int Above(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fputs(Usage, stderr);
        return 2;
    }
    const HWND other = HandleArg(argv[3]);
    // The walk starts one below the first window. With A over B over C, "above A C" passes B,
    // meets C and gives 0, while "above C A" runs off the end and gives 1.
    for (HWND below = GetWindow(HandleArg(argv[2]), GW_HWNDNEXT); below != nullptr;
         below = GetWindow(below, GW_HWNDNEXT)) {
        if (below == other) {
            return 0;
        }
    }
    return 1;
}

// GetFocus sees only the calling thread's focus, so the state of the window's own thread is asked
// for. Exit status 1 means that it cannot be read or that no window there has the focus.
int Focus(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fputs(Usage, stderr);
        return 2;
    }
    GUITHREADINFO info = {};
    // The call fails unless the structure states its own size.
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(HandleArg(argv[2]), nullptr), &info) ||
        info.hwndFocus == nullptr) {
        return 1;
    }
    PrintWindow(info.hwndFocus);
    return 0;
}

// Goes through the system's input queue to the foreground window, as typing would.
int Keys(int argc, wchar_t** argv)
{
    if (argc < 4) {
        fputs(Usage, stderr);
        return 2;
    }
    HWND target = HandleArg(argv[2]);
    // Tries for up to 40 times 50 ms, about 2 seconds, because the system may refuse or delay the
    // change of foreground.
    for (int attempt = 0; attempt < 40 && GetForegroundWindow() != target; ++attempt) {
        SetForegroundWindow(target);
        Sleep(50);
    }
    // Injected keys go to whatever window is in front, so nothing is sent unless that is the
    // target.
    if (GetForegroundWindow() != target) {
        fprintf(stderr, "skyvale-probe: the window does not come to the front\n");
        return 1;
    }
    std::vector<INPUT> inputs;
    // The keys of a combination are all held down together: "keys HWND 17 65" gives 17 down, 65
    // down, 65 up, 17 up.
    for (int i = 3; i < argc; ++i) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(wcstoul(argv[i], nullptr, 10));
        inputs.push_back(input);
    }
    for (int i = argc - 1; i >= 3; --i) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(wcstoul(argv[i], nullptr, 10));
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    // One call for the whole list keeps other input from getting between the keys. The result is
    // the number of events accepted, so anything short of the full list is a failure.
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    return sent == inputs.size() ? 0 : 1;
}

int Record(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fputs(Usage, stderr);
        return 2;
    }
    // Append mode creates the file when needed and lets repeated runs add lines to it. With no
    // further arguments the run adds an empty line.
    FILE* file = _wfopen(argv[2], L"a");
    if (file == nullptr) {
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        // The blank goes in front of all arguments but the first, so the line does not end in one.
        fprintf(file, i > 3 ? " %s" : "%s", Utf8(argv[i]).c_str());
    }
    fputs("\n", file);
    fclose(file);
    return 0;
}

// What a "/p 0" sees when nothing else is in front.
int Desktop(int argc, wchar_t**)
{
    if (argc != 2) {
        return 2;
    }
    HWND desktop = GetDesktopWindow();
    // The result is not tested; the handle of the window that is in front afterwards is printed
    // beside the desktop's, and the caller compares them.
    SetForegroundWindow(desktop);
    printf("desktop=%lu foreground=%lu\n", HandleValue(desktop),
           HandleValue(GetForegroundWindow()));
    return 0;
}

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    // The primary monitor has its corner at 0, 0, so a monitor to its left or above it prints a
    // negative x or y.
    printf("monitor x=%ld y=%ld w=%ld h=%ld primary=%d\n", info.rcMonitor.left, info.rcMonitor.top,
           info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top,
           (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? 1 : 0);
    return TRUE;
}

int Monitors(int argc, wchar_t**)
{
    if (argc != 2) {
        fputs(Usage, stderr);
        return 2;
    }
    printf("count=%d x=%d y=%d w=%d h=%d\n", GetSystemMetrics(SM_CMONITORS),
           GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
           GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0);
    fflush(stdout);
    return 0;
}

// The file ListenerProc appends to. It points into the argument list, which main does not free, so
// it stays valid as long as the window runs.
const wchar_t* g_inputLog = nullptr;

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const char* name = nullptr;
    switch (message) {
    case WM_KEYDOWN:
    // Keys pressed with Alt held, and F10, arrive as WM_SYSKEYDOWN and would be lost without this
    // case. A key held down repeats its message and adds a line for each repeat.
    case WM_SYSKEYDOWN:
        name = "key";
        break;
    case WM_LBUTTONDOWN:
        name = "left";
        break;
    case WM_RBUTTONDOWN:
        name = "right";
        break;
    case WM_MBUTTONDOWN:
        name = "middle";
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    if (name != nullptr) {
        // Opened and closed for each line, so that a test reading the file while the listener runs
        // finds the finished lines.
        FILE* file = _wfopen(g_inputLog, L"a");
        if (file != nullptr) {
            // wParam is the virtual-key code for a key, but for a button it is the mask of buttons
            // and modifier keys held down: a plain left click writes "left 1".
            fprintf(file, "%s %lu\n", name, static_cast<unsigned long>(wParam));
            fclose(file);
        }
    }
    // Logged input still gets the default handling, so Alt+F4, for one, closes the listener.
    return DefWindowProcW(window, message, wParam, lParam);
}

// A program on the desktop that writes down the input it is given.
int Listen(int argc, wchar_t** argv)
{
    if (argc != 8) {
        fputs(Usage, stderr);
        return 2;
    }
    // Set before the window is created, since input can reach the window procedure as soon as the
    // window shows.
    g_inputLog = argv[7];
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ListenerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"SkyvaleProbeListener";
    RegisterClassW(&windowClass);
    // A popup window without a frame covers exactly the given rectangle. wcstol accepts negative
    // positions, for monitors left of or above the primary.
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"Probe listener", WS_POPUP | WS_VISIBLE,
                        static_cast<int>(wcstol(argv[2], nullptr, 10)),
                        static_cast<int>(wcstol(argv[3], nullptr, 10)),
                        static_cast<int>(wcstol(argv[4], nullptr, 10)),
                        static_cast<int>(wcstol(argv[5], nullptr, 10)), nullptr, nullptr,
                        windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    SetForegroundWindow(window);
    PrintWindow(window);
    return RunFor(window, argv[6]);
}

int Send(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fputs(Usage, stderr);
        return 2;
    }
    DWORD_PTR result = 0;
    // Gives up after 5 seconds, or sooner when the receiver is found to be hung, so a stuck window
    // cannot hold the probe. The exit status is 0 either way; sent= tells whether the message was
    // handled.
    const LRESULT sent =
        SendMessageTimeoutW(HandleArg(argv[2]), static_cast<UINT>(wcstoul(argv[3], nullptr, 10)),
                            wcstoul(argv[4], nullptr, 10), 0, SMTO_ABORTIFHUNG, 5000, &result);
    printf("sent=%d result=%lu\n", sent != 0 ? 1 : 0, static_cast<unsigned long>(result));
    return 0;
}

int PostThread(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fputs(Usage, stderr);
        return 2;
    }
    // An invalid window has thread 0, which is turned into exit status 1. A thread message carries
    // no window handle, so the receiving loop sees it but DispatchMessage passes it to no window
    // procedure.
    const DWORD thread = GetWindowThreadProcessId(HandleArg(argv[2]), nullptr);
    return thread != 0 &&
                   PostThreadMessageW(thread, static_cast<UINT>(wcstoul(argv[3], nullptr, 10)),
                                      wcstoul(argv[4], nullptr, 10), 0)
               ? 0
               : 1;
}

int Show(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fputs(Usage, stderr);
        return 2;
    }
    // ShowWindow returns whether the window was visible before, not whether the call worked, so
    // there is nothing to report.
    ShowWindow(HandleArg(argv[2]), static_cast<int>(wcstol(argv[3], nullptr, 10)));
    return 0;
}

int Place(int argc, wchar_t** argv)
{
    if (argc != 9) {
        fputs(Usage, stderr);
        return 2;
    }
    // Read as signed and widened as signed, unlike HandleArg: -1 must become a handle with all
    // bits set to equal HWND_TOPMOST. In a 64-bit process the unsigned route would give
    // 0x00000000FFFFFFFF, which is another value.
    const HWND after = reinterpret_cast<HWND>(static_cast<INT_PTR>(wcstol(argv[3], nullptr, 10)));
    const BOOL placed =
        SetWindowPos(HandleArg(argv[2]), after, static_cast<int>(wcstol(argv[4], nullptr, 10)),
                     static_cast<int>(wcstol(argv[5], nullptr, 10)),
                     static_cast<int>(wcstol(argv[6], nullptr, 10)),
                     static_cast<int>(wcstol(argv[7], nullptr, 10)),
                     static_cast<UINT>(wcstoul(argv[8], nullptr, 10)));
    printf("placed=%d\n", placed ? 1 : 0);
    return 0;
}

int Destroy(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fputs(Usage, stderr);
        return 2;
    }
    // Only the thread that created a window may destroy it, so for another program's window this
    // prints destroyed=0 with the error code. After a success the error number has no meaning.
    const BOOL destroyed = DestroyWindow(HandleArg(argv[2]));
    printf("destroyed=%d error=%lu\n", destroyed ? 1 : 0, GetLastError());
    return 0;
}

// As a program that wants to be seen would: on top of the z-order, then the foreground.
int Front(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fputs(Usage, stderr);
        return 2;
    }
    const HWND window = HandleArg(argv[2]);
    // The zeros are ignored because of the no-move and no-size flags. The window is shown if it
    // was hidden, and it stays topmost after the probe ends.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    BringWindowToTop(window);
    const BOOL front = SetForegroundWindow(window);
    printf("foreground=%d\n", front ? 1 : 0);
    return 0;
}

// The first visible top-level window above the window in the z-order that belongs to another
// thread, or null.
HWND ForeignWindowAbove(HWND window)
{
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    for (HWND above = GetWindow(window, GW_HWNDPREV); above != nullptr;
         above = GetWindow(above, GW_HWNDPREV)) {
        // Hidden windows cover nothing, and windows of the same thread, such as its own dialogs,
        // do not count as foreign. The walk goes upwards, so the one found is the nearest above.
        if (IsWindowVisible(above) && GetWindowThreadProcessId(above, nullptr) != thread) {
            return above;
        }
    }
    return nullptr;
}

int State(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fputs(Usage, stderr);
        return 2;
    }
    const HWND window = HandleArg(argv[2]);
    if (!IsWindow(window)) {
        fprintf(stderr, "skyvale-probe: no such window\n");
        return 1;
    }
    const HWND above = ForeignWindowAbove(window);
    // No line break here: PrintWindow continues the line, ends it and flushes. above=0 means that
    // the window is in front.
    printf("foreground=%lu above=%lu ", HandleValue(GetForegroundWindow()), HandleValue(above));
    PrintWindow(window);
    return 0;
}

int Screen(int argc, wchar_t** argv)
{
    if (argc != 6) {
        fputs(Usage, stderr);
        return 2;
    }
    const int x = static_cast<int>(wcstol(argv[2], nullptr, 10));
    const int y = static_cast<int>(wcstol(argv[3], nullptr, 10));
    const int width = static_cast<int>(wcstol(argv[4], nullptr, 10));
    const int height = static_cast<int>(wcstol(argv[5], nullptr, 10));
    // Checked before the size is computed below, where a negative width turned into size_t would
    // ask for a huge buffer.
    if (width <= 0 || height <= 0) {
        fputs(Usage, stderr);
        return 2;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with the memory context: a new memory context holds a
    // one-pixel monochrome bitmap, and a bitmap modelled on it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a context, so it is taken out first.
    SelectObject(memory, previous);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a pixel the rows need no padding: 640 x 480 takes 1228800 bytes. The rows come
    // bottom first, which does not matter for counting.
    std::vector<unsigned char> bits(static_cast<size_t>(width) * height * 4);
    const int rows =
        GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // Tested only after the bitmap and both contexts are released, so the error exit leaves
    // nothing behind.
    if (rows != height) {
        fprintf(stderr, "skyvale-probe: the screen cannot be read\n");
        return 1;
    }
    long black = 0;
    long white = 0;
    for (size_t at = 0; at < bits.size(); at += 4) {
        // The bytes are blue, green, red and an unused fourth, which is left out. A sum of 0 is
        // possible only with all three at 0, and 765 only with all three at 255.
        const int sum = bits[at] + bits[at + 1] + bits[at + 2];
        black += sum == 0;
        white += sum == 3 * 255;
    }
    printf("black=%ld white=%ld total=%ld\n", black, white, static_cast<long>(width) * height);
    return 0;
}

int Resolution(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fputs(Usage, stderr);
        return 2;
    }
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = wcstoul(argv[2], nullptr, 10);
    mode.dmPelsHeight = wcstoul(argv[3], nullptr, 10);
    // Only the members named here are applied, so colour depth and refresh rate are not asked for.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG changed = ChangeDisplaySettingsW(&mode, 0);
    printf("changed=%ld\n", changed);
    return changed == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

// The control for the preview test: whether this system shows, in a window of another
// process, a child window that this process paints, as the preview pane shows the saver's.
int PaintChild(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fputs(Usage, stderr);
        return 2;
    }
    const HWND parent = HandleArg(argv[2]);
    RECT area = {};
    // A client rectangle starts at 0, 0, so right and bottom serve directly as the child's width
    // and height. The call fails when the handle names no window.
    if (!GetClientRect(parent, &area)) {
        return 1;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The red comes from this class brush: DefWindowProcW fills the background with it, so no
    // painting code is needed. The system owns the brush once the class is registered.
    windowClass.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
    windowClass.lpszClassName = L"SkyvaleProbeChild";
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                        area.bottom, parent, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    PrintWindow(window);
    return RunFor(window, argv[3]);
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

// A character drawn alone in black on white, 48 x 48 pixels, as its bits.
std::vector<unsigned char> DrawCharacter(HDC context, HBITMAP bitmap, wchar_t character)
{
    // Refilled for each character, since the bitmap is reused and rests of the previous one would
    // spoil the comparison of images in Glyphs.
    RECT all = {0, 0, 48, 48};
    FillRect(context, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOutW(context, 4, 4, &character, 1);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 48;
    info.bmiHeader.biHeight = 48;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> bits(48 * 48 * 4);
    GetDIBits(context, bitmap, 0, 48, bits.data(), &info, DIB_RGB_COLORS);
    return bits;
}

// The room that a button or label leaves its text, and how the text is laid out in it, as the
// control draws it; false for a control whose text is not laid out in a fixed place (an edit
// field, a list) or that cuts its text short by design (an ellipsis style).
bool TextRoom(HWND control, RECT& room, UINT& format)
{
    const std::wstring name = ClassOf(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    GetClientRect(control, &room);
    // With this flag DrawTextW only measures: it adjusts the rectangle and draws nothing.
    format = DT_CALCRECT;
    if (_wcsicmp(name.c_str(), L"Button") == 0) {
        // The low bits of the style hold the button's type as a number, not as separate flags, so
        // they are masked out and compared whole.
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            // The raised edge and the focus rectangle inside it.
            InflateRect(&room, -3, -3);
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                   type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            // The box and the gap after it.
            room.left += GetSystemMetrics(SM_CXMENUCHECK) + 4;
        } else {
            // Other kinds, such as group boxes and owner-drawn buttons, are left out of the check.
            return false;
        }
        format |= (style & BS_MULTILINE) != 0 ? DT_WORDBREAK : DT_SINGLELINE;
        return true;
    }
    if (_wcsicmp(name.c_str(), L"Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        if ((style & SS_ELLIPSISMASK) != 0) {
            return false;
        }
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
            // These three types wrap at the control's width, so text that is too long shows up as
            // too much height. The types below stay on one line and show up as too much width.
            format |= DT_WORDBREAK | DT_EXPANDTABS;
        } else if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) {
            format |= DT_SINGLELINE;
        } else {
            return false;
        }
        // Without this style an '&' marks the access key and takes up no width of its own; with it
        // the '&' is drawn and must be measured.
        if ((style & SS_NOPREFIX) != 0) {
            format |= DT_NOPREFIX;
        }
        return true;
    }
    return false;
}

// Every character of the child windows' texts that the font (with whatever the system links to
// it) shows as nothing or as the drawing of a character that no font has; and every visible
// button or label whose text, laid out in that font as the control lays it out, needs more
// room than the control has, so that the control shows it cut off. (The controls' own fonts
// belong to their process; the dialogs' font is the one given.)
int Glyphs(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fputs(Usage, stderr);
        return 2;
    }
    HDC screen = GetDC(nullptr);
    HDC context = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 48, 48);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(context, bitmap);
    // A negative height asks for the character size without the extra leading. Points are
    // converted at 96 dots per inch: 9 points give -12.
    const int height = -MulDiv(static_cast<int>(wcstol(argv[3], nullptr, 10)), 96, 72);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, argv[2]);
    HGDIOBJ oldFont = SelectObject(context, font);
    SetBkMode(context, TRANSPARENT);
    // Two reference images for the loop below: a character that draws nothing, and what the font
    // shows for a character it does not have.
    const std::vector<unsigned char> blank = DrawCharacter(context, bitmap, L' ');
    // A private-use character: no font of the system draws it.
    const std::vector<unsigned char> none = DrawCharacter(context, bitmap, 0xF8FF);

    std::vector<HWND> children;
    EnumChildWindows(HandleArg(argv[4]), CollectChild, reinterpret_cast<LPARAM>(&children));
    int characters = 0;
    int missing = 0;
    for (HWND child : children) {
        const std::wstring text = TextOf(child);
        // A control that shows a picture names it by number after a U+FFFF, not as text.
        if (!text.empty() && text[0] == 0xFFFF) {
            continue;
        }
        for (wchar_t character : text) {
            // Line breaks, blanks and the mark before an access key draw nothing themselves.
            if (character < 0x20 || character == L' ' || character == L'&') {
                continue;
            }
            // Counts occurrences, not distinct characters; a character missing from two texts is
            // reported twice.
            ++characters;
            const std::vector<unsigned char> drawn = DrawCharacter(context, bitmap, character);
            if (drawn == blank || drawn == none) {
                ++missing;
                printf("missing U+%04X in %s\n", static_cast<unsigned>(character),
                       Utf8(TextOf(child)).c_str());
            }
        }
    }
    int overflows = 0;
    for (HWND child : children) {
        const std::wstring text = TextOf(child);
        RECT room;
        UINT format = 0;
        // Emptiness is tested before the first character is looked at. Hidden controls are skipped
        // only here; the character check above covers their texts too.
        if (text.empty() || text[0] == 0xFFFF || !IsWindowVisible(child) ||
            !TextRoom(child, room, format)) {
            continue;
        }
        const int roomWidth = room.right - room.left;
        const int roomHeight = room.bottom - room.top;
        // Starts with the room's width, at which wrapped text breaks, and no height. In a room of
        // 60 x 14, a single line that needs 75 x 12 comes back 75 wide and counts as an overflow.
        RECT needed = {0, 0, roomWidth, 0};
        DrawTextW(context, text.c_str(), -1, &needed, format);
        if (needed.right - needed.left > roomWidth || needed.bottom - needed.top > roomHeight) {
            ++overflows;
            printf("overflow %ldx%ld in %dx%d: %s\n", needed.right - needed.left,
                   needed.bottom - needed.top, roomWidth, roomHeight, Utf8(text).c_str());
        }
    }
    printf("characters=%d missing=%d overflows=%d\n", characters, missing, overflows);
    fflush(stdout);
    // The original objects go back in first, because GDI does not delete a font or bitmap properly
    // while a context still holds it.
    SelectObject(context, oldFont);
    SelectObject(context, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(context);
    // A window without any text to check fails as well; otherwise a wrong handle would pass with
    // nothing looked at.
    return characters > 0 && missing == 0 && overflows == 0 ? 0 : 1;
}

// The command line goes to CreateProcessW as it is: the program's path as the line quotes it,
// and every later word untouched, which no argument list of a Unix caller can give.
int Run(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fputs(Usage, stderr);
        return 2;
    }
    // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
    // With a null program name it takes the program from the start of that line.
    std::wstring line = argv[2];
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        fprintf(stderr, "skyvale-probe: cannot start %s (error %lu)\n", Utf8(argv[2]).c_str(),
                GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    // The argument is in seconds, the wait in milliseconds. When it runs out the program is not
    // ended; it goes on running and the probe returns 1.
    const DWORD waited =
        WaitForSingleObject(process.hProcess, wcstoul(argv[3], nullptr, 10) * 1000);
    DWORD code = 0;
    // Read while the process handle is still open. After a timeout the value would only say that
    // the process is still active, and the return below keeps it from being printed.
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (waited != WAIT_OBJECT_0) {
        fputs("skyvale-probe: the program did not end in time\n", stderr);
        return 1;
    }
    // Printed rather than returned, because a Unix caller sees only the low 8 bits of an exit
    // status: 256 would look like 0.
    printf("exit=%lu\n", static_cast<unsigned long>(code));
    fflush(stdout);
    return 0;
}

} // namespace

// Picks the command by its name and returns its result as the exit status: 0 for success, 1 for a
// failure or a "no", 2 for wrong usage.
int main()
{
    int argc = 0;
    // Taken from the system in UTF-16, because the narrow arguments of main would lose characters
    // outside the current code page. The list is kept until the process ends, as g_inputLog may
    // point into it.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Without a command this is empty, matches no branch, and ends at the usage text with status
    // 2.
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"find") {
        return Find(argc, argv);
    }
    if (command == L"children") {
        return argc == 3 ? Children(argc, argv) : 2;
    }
    if (command == L"box") {
        return Box(argc, argv);
    }
    if (command == L"host") {
        return Host(argc, argv);
    }
    if (command == L"post") {
        return Post(argc, argv);
    }
    if (command == L"exists") {
        // A wrong number of arguments gives 1 here, the same as a window that does not exist.
        return argc == 3 && IsWindow(HandleArg(argv[2])) ? 0 : 1;
    }
    if (command == L"above") {
        return Above(argc, argv);
    }
    if (command == L"focus") {
        return Focus(argc, argv);
    }
    if (command == L"keys") {
        return Keys(argc, argv);
    }
    if (command == L"record") {
        return Record(argc, argv);
    }
    if (command == L"paint-child") {
        return PaintChild(argc, argv);
    }
    if (command == L"glyphs") {
        return Glyphs(argc, argv);
    }
    if (command == L"desktop") {
        return Desktop(argc, argv);
    }
    if (command == L"monitors") {
        return Monitors(argc, argv);
    }
    if (command == L"listen") {
        return Listen(argc, argv);
    }
    if (command == L"run") {
        return Run(argc, argv);
    }
    if (command == L"send") {
        return Send(argc, argv);
    }
    if (command == L"post-thread") {
        return PostThread(argc, argv);
    }
    if (command == L"show") {
        return Show(argc, argv);
    }
    if (command == L"place") {
        return Place(argc, argv);
    }
    if (command == L"destroy") {
        return Destroy(argc, argv);
    }
    if (command == L"front") {
        return Front(argc, argv);
    }
    if (command == L"state") {
        return State(argc, argv);
    }
    if (command == L"screen") {
        return Screen(argc, argv);
    }
    if (command == L"resolution") {
        return Resolution(argc, argv);
    }
    // Asking for help is no error: the text goes to stdout with status 0. An unknown or absent
    // command gets it on stderr with status 2.
    fputs(Usage, command == L"--help" ? stdout : stderr);
    return command == L"--help" ? 0 : 2;
}
