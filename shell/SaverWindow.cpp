#include <windows.h>

#include "shell/RenderFrame.h"
#include "shell/Saver.h"
#include "show/Display.h"

HWND g_saverWindow = nullptr;
POINT g_savedCursorPos = {0, 0};
uint16_t g_mouseMoveCount = 0;
int g_quitPosted = 0;

namespace {

// The window's origin on the screen: the virtual screen's corner in full screen, which lies
// left of or above the primary monitor's corner when a monitor does; 0, 0 in the preview host.
int g_windowX = 0;
int g_windowY = 0;
// The window's size, which in full screen is the frame's size times the pixel scale.
int16_t g_windowWidth = 0;
int16_t g_windowHeight = 0;
// Screen pixels per frame pixel on each axis: 1 in a preview and at 96 dots per inch.
int g_pixelScale = 1;
UINT_PTR g_timerId = 0;
// Set only while the saver's own approved close destroys the window. In full screen nothing
// else ends it: a WM_DESTROY sent or posted by another program finds it clear and changes
// nothing. Another program's WM_CLOSE, once the password is given, runs that close inside the
// sent message, so the mark is on the close itself, not on where the message came from.
bool g_closeApproved = false;
// Set while the saver lowers itself for a moment to be raised again (TakeFront).
bool g_restacking = false;
// When the full-screen window last checked that it is still in front and over the whole
// virtual screen.
DWORD g_lastPlaceCheck = 0;
// Another program's window can take the foreground at any moment (under Wine its
// SetForegroundWindow always succeeds), and nothing tells the saver when a window is merely
// raised above it, so besides each change of activation it looks this often.
constexpr DWORD PlaceCheckPeriodMs = 50;
// A window of another program that just opened may reach the X server after the saver was
// raised, and lie above it there while Wine's order has it below: for this long after another
// program took the foreground, or a window of another program came up below the saver, each
// look raises the saver again.
constexpr DWORD RestackSpanMs = 1000;
DWORD g_restackUntil = 0;
// The first visible window of another program below the saver at the last look.
HWND g_firstBelow = nullptr;
// Posted to the saver window to take the front back once the message that found it lost is
// handled; a deactivation is no moment to activate again.
constexpr UINT TakeFrontMessage = WM_APP + 1;

// Both full-screen and preview windows are registered with the same class. The program has
// no icon 32512, so the class ends up with no icon.
int RegisterSaverClass()
{
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SaverWndProc;
    windowClass.hInstance = g_instance;
    windowClass.hIcon = LoadIconA(g_instance, MAKEINTRESOURCEA(32512));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = SaverClassName;
    return RegisterClassA(&windowClass) != 0;
}

void RequestClose()
{
    PostMessageA(g_saverWindow, WM_CLOSE, 0, 0);
}

// The full-screen window's place: the virtual screen, the rectangle around every monitor,
// with the frame that size divided by the whole pixel scale, rounded up, which on a screen
// scaled by a whole number is the size the system would have given a program unaware of
// scaling: its fireworks keep their size, and come out sharp. The program declares itself
// aware of the screen's scale, so the sizes are in real pixels.
void MeasureVirtualScreen()
{
    g_windowX = GetSystemMetrics(SM_XVIRTUALSCREEN);
    g_windowY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    g_windowWidth = SurfaceDimension(GetSystemMetrics(SM_CXVIRTUALSCREEN));
    g_windowHeight = SurfaceDimension(GetSystemMetrics(SM_CYVIRTUALSCREEN));
    HDC screen = GetDC(nullptr);
    g_pixelScale = PixelScale(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    g_screenWidth = static_cast<int16_t>((g_windowWidth + g_pixelScale - 1) / g_pixelScale);
    g_screenHeight = static_cast<int16_t>((g_windowHeight + g_pixelScale - 1) / g_pixelScale);
}

// True while the full-screen saver runs and holds its place: not in a preview, not before its
// window exists and not while its own close takes it down.
bool HoldsPlace(HWND window)
{
    return g_saverMode == FullScreen && window == g_saverWindow && !g_closeApproved;
}

// A window of this thread: the saver itself, or a window the password check or a message box
// opened over it.
bool IsOwnWindow(HWND window)
{
    return window != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// The first visible window of another thread above the saver in the system's order, or null.
HWND ForeignWindowAbove()
{
    for (HWND above = GetWindow(g_saverWindow, GW_HWNDPREV); above != nullptr;
         above = GetWindow(above, GW_HWNDPREV)) {
        if (IsWindowVisible(above) && !IsOwnWindow(above)) {
            return above;
        }
    }
    return nullptr;
}

// The first visible window of another thread below the saver in the system's order, or null.
HWND ForeignWindowBelow()
{
    for (HWND below = GetWindow(g_saverWindow, GW_HWNDNEXT); below != nullptr;
         below = GetWindow(below, GW_HWNDNEXT)) {
        if (IsWindowVisible(below) && !IsOwnWindow(below)) {
            return below;
        }
    }
    return nullptr;
}

BOOL CALLBACK FindOwnedWindow(HWND window, LPARAM found)
{
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == g_saverWindow) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// A visible window that the saver owns: the password check's prompt, or a message box.
HWND OwnedWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindOwnedWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Puts the saver back in the foreground, with its prompt (if one is open) in front of it, and
// when `restack`, back on top of every window, which a window of another program may have
// covered. Wine's X11 driver raises a window on the X server only when its place in Wine's
// order changes and no visible window lies above it there, while a window of another program
// may lie above it on the X server alone (one that opened with no window manager to stack it).
// With no prompt open, the saver goes to the bottom of Wine's order and straight back to the
// top, which the X server then follows. With the prompt open, the raise itself is a change,
// since the system keeps a window's owned windows above it and the saver goes in after its
// prompt; the prompt, visible, would keep it down, so it is hidden meanwhile and shown again
// after, above the saver. (Going to the bottom first would cost the topmost place there.)
void TakeFront(bool restack)
{
    // A minimised window has the system's small size whatever its place says.
    if (IsIconic(g_saverWindow)) {
        ShowWindow(g_saverWindow, SW_RESTORE);
    }
    HWND owned = OwnedWindow();
    const HWND front = owned != nullptr ? owned : g_saverWindow;
    // The keyboard first: under Wine with no window manager, hiding the prompt waits a second
    // or so for one, and keys typed meanwhile would go to the other program.
    SetForegroundWindow(front);
    if (restack) {
        const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        // Hidden and shown without activating anything: the prompt is the active window, and
        // hiding it as ShowWindow does would hand the foreground to the other program.
        if (owned != nullptr) {
            SetWindowPos(owned, nullptr, 0, 0, 0, 0, keep | SWP_NOZORDER | SWP_HIDEWINDOW);
        } else {
            g_restacking = true;
            SetWindowPos(g_saverWindow, HWND_BOTTOM, 0, 0, 0, 0, keep);
            g_restacking = false;
        }
        SetWindowPos(g_saverWindow, HWND_TOPMOST, 0, 0, 0, 0, keep | SWP_SHOWWINDOW);
        if (owned != nullptr) {
            SetWindowPos(owned, nullptr, 0, 0, 0, 0, keep | SWP_NOZORDER | SWP_SHOWWINDOW);
        }
    }
    SetForegroundWindow(front);
}

// Another program took the keyboard: that counts as input, as Windows' own screen-saver library
// counts it, so the saver ends or, with a password in use, asks for it; either way it takes the
// front back first.
void OnForeignActivation()
{
    g_restackUntil = GetTickCount() + RestackSpanMs;
    PostMessageA(g_saverWindow, TakeFrontMessage, 0, 0);
    RequestClose();
}

// Restarts the show over the virtual screen as it is now, when that is not where the window
// lies: the resolution changed, or a monitor came or went. The other front ends start their
// show afresh at a surface's new size in the same way.
void CoverVirtualScreen()
{
    const int oldX = g_windowX;
    const int oldY = g_windowY;
    const int16_t oldWidth = g_windowWidth;
    const int16_t oldHeight = g_windowHeight;
    const int oldScale = g_pixelScale;
    MeasureVirtualScreen();
    RECT rect;
    GetWindowRect(g_saverWindow, &rect);
    const bool moved = g_windowX != oldX || g_windowY != oldY || g_windowWidth != oldWidth ||
                       g_windowHeight != oldHeight || g_pixelScale != oldScale;
    const bool misplaced = rect.left != g_windowX || rect.top != g_windowY ||
                           rect.right - rect.left != g_windowWidth ||
                           rect.bottom - rect.top != g_windowHeight;
    if (!moved && !misplaced) {
        return;
    }
    if (moved) {
        StopPresenting();
        StopDisplay();
        StartDisplay(g_screenWidth, g_screenHeight, timeGetTime());
        StartPresenting(g_pixelScale);
    }
    // The window's place is held in WM_WINDOWPOSCHANGING, which gives it the new one.
    SetWindowPos(g_saverWindow, HWND_TOPMOST, g_windowX, g_windowY, g_windowWidth, g_windowHeight,
                 SWP_SHOWWINDOW);
    InvalidateRect(g_saverWindow, nullptr, TRUE);
}

// Run from the frame timer, which ticks in the password check's own loop too.
void CheckPlace()
{
    const DWORD now = GetTickCount();
    if (now - g_lastPlaceCheck < PlaceCheckPeriodMs) {
        return;
    }
    g_lastPlaceCheck = now;
    CoverVirtualScreen();
    const HWND below = ForeignWindowBelow();
    if (below != g_firstBelow) {
        g_firstBelow = below;
        g_restackUntil = now + RestackSpanMs;
    }
    const HWND foreground = GetForegroundWindow();
    if (foreground != nullptr && !IsOwnWindow(foreground)) {
        OnForeignActivation();
    } else if (ForeignWindowAbove() != nullptr || IsIconic(g_saverWindow) ||
               (static_cast<int32_t>(g_restackUntil - now) > 0 && OwnedWindow() == nullptr)) {
        // (With the prompt open, each raise hides and shows it: once per window that came up
        // is enough flicker, and the wait for the hiding spans the window's late arrival.)
        TakeFront(true);
    } else if (foreground == nullptr) {
        TakeFront(false); // the window in front went, and gave the foreground to nobody
    }
}

// Every move, resize, hiding and change of order of the full-screen window is turned into
// staying where it is: over the virtual screen, visible, topmost and first.
void KeepPlace(WINDOWPOS& place)
{
    place.flags &= ~static_cast<UINT>(SWP_HIDEWINDOW);
    if ((place.flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        place.flags &= ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE);
        place.x = g_windowX;
        place.y = g_windowY;
        place.cx = g_windowWidth;
        place.cy = g_windowHeight;
    }
    if ((place.flags & SWP_NOZORDER) == 0 && !g_restacking) {
        place.hwndInsertAfter = HWND_TOPMOST;
    }
}

void OnCreate(HWND window)
{
    g_saverWindow = window;
    StartDisplay(g_screenWidth, g_screenHeight, timeGetTime());
    StartPresenting(g_pixelScale);
    g_timerId = SetTimer(window, 0, FramePeriodMs, nullptr);
    g_quitPosted = 0;
    if (g_saverMode == FullScreen) {
        GetCursorPos(&g_savedCursorPos);
        ShowCursor(FALSE);
        g_lastPlaceCheck = GetTickCount();
    }
}

// Runs once per window, from WM_DESTROY or for a preview window that vanished without one.
void OnDestroy(HWND window)
{
    KillTimer(window, g_timerId);
    // Also in preview, where nothing was hidden: the count merely rises above its resting value.
    ShowCursor(TRUE);
    StopPresenting();
    StopDisplay();
    PostQuitMessage(0);
    g_quitPosted = 1;
    g_saverWindow = nullptr;
}

void OnClose()
{
    if (g_saverMode != FullScreen || ConfirmCloseWithPassword(g_saverWindow) == 0) {
        CloseSaverWindow();
        return;
    }
    // Refused: the saver runs on, and the rule starts counting afresh from the old position.
    SetCursorPos(g_savedCursorPos.x, g_savedCursorPos.y);
    g_mouseMoveCount = 0;
}

// The message's own device context is not used; the class brush erases once more afterwards.
// What the window showed is gone, so the next present is a whole frame.
void EraseBlack(HWND window)
{
    ForgetShownFrame();
    HDC deviceContext = GetDC(window);
    RECT client;
    GetClientRect(window, &client);
    FillRect(deviceContext, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, deviceContext);
}

// A window uncovered, invalidated or erased gets the current frame back at once, not piece by
// piece as later ticks happen to cover it.
void OnPaint(HWND window)
{
    PAINTSTRUCT paint;
    HDC deviceContext = BeginPaint(window, &paint);
    if (deviceContext != nullptr) {
        PresentWholeFrame(deviceContext);
    }
    EndPaint(window, &paint);
}

#if SKYVALE_BENCH_TICKS
// The benchmark's build of the saver counts its ticks: every 100th rewrites the file named by
// SKYVALE_BENCH_TICKS_FILE with the count and the millisecond clock, for the benchmark to read.
void CountTick()
{
    static unsigned long ticks = 0;
    if (++ticks % 100 != 0) {
        return;
    }
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("SKYVALE_BENCH_TICKS_FILE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    char line[64];
    const int size = wsprintfA(line, "%lu %lu\n", ticks, static_cast<unsigned long>(timeGetTime()));
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
}
#endif

void OnTimer()
{
#if SKYVALE_BENCH_TICKS
    CountTick();
#endif
    HDC deviceContext = GetDC(g_saverWindow);
    RenderFrame(deviceContext);
    ReleaseDC(g_saverWindow, deviceContext);
    if (HoldsPlace(g_saverWindow)) {
        CheckPlace();
    }
}

} // namespace

void CloseSaverWindow()
{
    g_closeApproved = true;
    DestroyWindow(g_saverWindow);
    g_closeApproved = false;
}

int EndSaverWithoutWindow()
{
    // A full-screen window goes only through its own close, whose WM_DESTROY takes the display
    // down; should the system take it away all the same, the saver ends with it.
    if (g_saverMode == FullScreen && g_saverWindow != nullptr && !IsWindow(g_saverWindow)) {
        OnDestroy(g_saverWindow);
        return 1;
    }
    if (g_saverMode != Preview || g_saverWindow == nullptr || IsWindow(g_parentWindow)) {
        return 0;
    }
    // A host that dies with its process (killed, crashed) takes this child window away on the
    // system's side, and neither WM_DESTROY nor any timer message reaches it any more.
    if (IsWindow(g_saverWindow)) {
        CloseSaverWindow();
    } else {
        OnDestroy(g_saverWindow);
    }
    return 1;
}

int CreateSaverWindow(int isPreview)
{
    if (!RegisterSaverClass()) {
        return 1;
    }
    DWORD exStyle = 0;
    DWORD style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    HWND parent = nullptr;
    g_windowX = 0;
    g_windowY = 0;
    g_pixelScale = 1;
    if (isPreview) {
        // A preview needs a host of its own. No handle, or the desktop (which a 0 on the command
        // line gives when the desktop is in front), would make the preview a full-screen child
        // of the desktop that takes no input and that every later full-screen start would
        // find and give way to.
        if (g_parentWindow == nullptr || g_parentWindow == GetDesktopWindow()) {
            return 1;
        }
        // The outer size of the host, caption and borders included; the host clips the rest.
        RECT hostRect;
        if (!GetWindowRect(g_parentWindow, &hostRect)) {
            return 1;
        }
        g_screenWidth = SurfaceDimension(static_cast<int64_t>(hostRect.right) - hostRect.left);
        g_screenHeight = SurfaceDimension(static_cast<int64_t>(hostRect.bottom) - hostRect.top);
        g_windowWidth = g_screenWidth;
        g_windowHeight = g_screenHeight;
        style |= WS_CHILD;
        parent = g_parentWindow;
    } else {
        // One window over the virtual screen, so that no monitor shows the desktop and input
        // anywhere reaches the saver; one show spans them all. With one monitor that is the
        // screen itself.
        MeasureVirtualScreen();
        exStyle = WS_EX_TOPMOST;
        style |= WS_POPUP;
        // No owner: an owned window dies with its owner, and closing whatever program happened
        // to be in front would then end a password-protected saver without asking.
    }
    g_saverWindow =
        CreateWindowExA(exStyle, SaverClassName, SaverWindowTitle, style, g_windowX, g_windowY,
                        g_windowWidth, g_windowHeight, parent, nullptr, g_instance, nullptr);
    return g_saverWindow == nullptr ? 1 : 0;
}

LRESULT CALLBACK SaverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        break;
    case WM_DESTROY:
        // In full screen only the saver's own close takes it down (see g_closeApproved).
        if (!HoldsPlace(window)) {
            OnDestroy(window);
        }
        return 0;
    case WM_WINDOWPOSCHANGING:
        if (HoldsPlace(window)) {
            KeepPlace(*reinterpret_cast<WINDOWPOS*>(lParam));
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // Lost to a window of another program: the one that opened or was brought to the front.
        // (Whatever the saver itself opens, its password prompt first, is no input.)
        if (HoldsPlace(window) && LOWORD(wParam) == WA_INACTIVE &&
            !IsOwnWindow(reinterpret_cast<HWND>(lParam))) {
            OnForeignActivation();
        }
        break;
    case WM_SIZE:
        // Minimised by another program: no message asks first, so it is undone at once.
        if (HoldsPlace(window) && wParam == SIZE_MINIMIZED) {
            PostMessageA(window, TakeFrontMessage, 0, 0);
        }
        break;
    case TakeFrontMessage:
        if (HoldsPlace(window)) {
            TakeFront(true);
        }
        return 0;
    case WM_DISPLAYCHANGE:
        if (HoldsPlace(window)) {
            CoverVirtualScreen();
        }
        break;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SYSCOMMAND:
        // Every system command, the close command and a screen-saver start among them.
        return 0;
    case WM_ERASEBKGND:
        EraseBlack(window);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (g_saverMode == FullScreen) {
            RequestClose();
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        // The pointer comes in client coordinates and the saved position is on the screen:
        // the window's origin, the virtual screen's corner, turns the one into the other.
        if (g_saverMode == FullScreen &&
            MouseMoveCloses(g_savedCursorPos.x - g_windowX, g_savedCursorPos.y - g_windowY,
                            LOWORD(lParam), HIWORD(lParam), g_mouseMoveCount)) {
            RequestClose();
            return 0;
        }
        break;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_TIMER:
        OnTimer();
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
