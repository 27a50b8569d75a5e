#include <windows.h>

#include "shell/RenderFrame.h"
#include "shell/Saver.h"
#include "show/Display.h"

HWND g_saverWindow = nullptr;
POINT g_savedCursorPos = {0, 0};
uint16_t g_mouseMoveCount = 0;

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

void OnCreate(HWND window)
{
    g_saverWindow = window;
    StartDisplay(g_screenWidth, g_screenHeight, timeGetTime());
    StartPresenting(g_pixelScale);
    g_timerId = SetTimer(window, 0, FramePeriodMs, nullptr);
    if (g_saverMode == FullScreen) {
        GetCursorPos(&g_savedCursorPos);
        ShowCursor(FALSE);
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
    g_saverWindow = nullptr;
}

void OnClose()
{
    if (g_saverMode != FullScreen || ConfirmCloseWithPassword(g_saverWindow) == 0) {
        DestroyWindow(g_saverWindow);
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
}

} // namespace

int EndPreviewWithoutHost()
{
    if (g_saverMode != Preview || g_saverWindow == nullptr || IsWindow(g_parentWindow)) {
        return 0;
    }
    // A host that dies with its process (killed, crashed) takes this child window away on the
    // system's side, and neither WM_DESTROY nor any timer message reaches it any more.
    if (IsWindow(g_saverWindow)) {
        DestroyWindow(g_saverWindow);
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
        // One window over the virtual screen, the rectangle around every monitor, so that no
        // monitor shows the desktop and input anywhere reaches the saver; one show spans them
        // all. With one monitor that is the screen itself. The program declares itself aware
        // of the screen's scale, so the size is in real pixels. The frame is that size divided
        // by the whole pixel scale, rounded up, which on a screen scaled by a whole number is
        // the size the system would have given a program unaware of scaling: its fireworks
        // keep their size, and come out sharp.
        g_windowX = GetSystemMetrics(SM_XVIRTUALSCREEN);
        g_windowY = GetSystemMetrics(SM_YVIRTUALSCREEN);
        g_windowWidth = SurfaceDimension(GetSystemMetrics(SM_CXVIRTUALSCREEN));
        g_windowHeight = SurfaceDimension(GetSystemMetrics(SM_CYVIRTUALSCREEN));
        HDC screen = GetDC(nullptr);
        g_pixelScale = PixelScale(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
        g_screenWidth = static_cast<int16_t>((g_windowWidth + g_pixelScale - 1) / g_pixelScale);
        g_screenHeight = static_cast<int16_t>((g_windowHeight + g_pixelScale - 1) / g_pixelScale);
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
        OnDestroy(window);
        return 0;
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
