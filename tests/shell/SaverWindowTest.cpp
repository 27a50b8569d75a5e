#include <windows.h>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "SaverFixture.h"
#include "TestSupport.h"
#include "image/DibImage.h"
#include "show/Display.h"
#include "show/Surface.h"

namespace {

using SaverWindowTest = SaverFixture;

struct InputCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool closesFullScreen;
};

const InputCase kInputCases[] = {
    {"key press", WM_KEYDOWN, 'A', true},
    {"Alt+F4", WM_SYSKEYDOWN, VK_F4, true},
    {"left button", WM_LBUTTONDOWN, MK_LBUTTON, true},
    {"right button", WM_RBUTTONDOWN, MK_RBUTTON, true},
    {"middle button", WM_MBUTTONDOWN, MK_MBUTTON, false},
    {"key release", WM_KEYUP, 'A', false},
    {"left button release", WM_LBUTTONUP, 0, false},
    {"right button release", WM_RBUTTONUP, 0, false},
    {"double click of the middle button", WM_MBUTTONDBLCLK, 0, false},
    {"close command", WM_SYSCOMMAND, SC_CLOSE, false},
    {"screen saver command", WM_SYSCOMMAND, SC_SCREENSAVE, false},
    {"window menu", WM_SYSCOMMAND, SC_KEYMENU, false},
    {"task switch", WM_SYSCOMMAND, SC_NEXTWINDOW, false},
    {"minimise command", WM_SYSCOMMAND, SC_MINIMIZE, false},
};

TEST_F(SaverWindowTest, FullScreenInputPostsACloseRequestAndSystemCommandsDoNothing)
{
    CreateSaver(FullScreen);
    for (const InputCase& c : kInputCases) {
        SCOPED_TRACE(c.name);
        const LRESULT result = SendMessageA(g_saverWindow, c.message, c.wParam, 0);
        EXPECT_EQ(TakeCloseRequest(), c.closesFullScreen);
        if (c.closesFullScreen || c.message == WM_SYSCOMMAND) {
            EXPECT_EQ(result, 0);
        }
        EXPECT_TRUE(IsWindow(g_saverWindow));
        EXPECT_FALSE(IsIconic(g_saverWindow));
    }
}

TEST_F(SaverWindowTest, PreviewInputNeverClosesIt)
{
    HWND host = CreateHost(320, 240);
    CreateSaver(Preview, host);
    for (const InputCase& c : kInputCases) {
        SCOPED_TRACE(c.name);
        const LRESULT result = SendMessageA(g_saverWindow, c.message, c.wParam, 0);
        if (c.message == WM_SYSCOMMAND) {
            EXPECT_EQ(result, 0);
        }
        EXPECT_FALSE(TakeCloseRequest());
        EXPECT_TRUE(IsWindow(g_saverWindow));
        EXPECT_FALSE(IsIconic(g_saverWindow));
    }
    for (int move = 0; move < 20; ++move) {
        SendMessageA(g_saverWindow, WM_MOUSEMOVE, 0, MAKELPARAM(300 - move * 10, 5 + move * 10));
    }
    EXPECT_FALSE(TakeCloseRequest());
    EXPECT_EQ(g_mouseMoveCount, 0);
}

// A pointer position far from the saved one on both axes, and on the screen.
LPARAM FarFrom(const POINT& saved)
{
    const int x = saved.x < 200 ? saved.x + 100 : saved.x - 100;
    const int y = saved.y < 200 ? saved.y + 100 : saved.y - 100;
    return MAKELPARAM(x, y);
}

TEST_F(SaverWindowTest, FullScreenMouseClosesOnTheSeventhMoveAwayFromTheSavedPosition)
{
    POINT cursor;
    GetCursorPos(&cursor);
    CreateSaver(FullScreen);
    EXPECT_EQ(g_savedCursorPos.x, cursor.x);
    EXPECT_EQ(g_savedCursorPos.y, cursor.y);
    for (int move = 1; move <= 6; ++move) {
        SendMessageA(g_saverWindow, WM_MOUSEMOVE, 0, FarFrom(g_savedCursorPos));
        EXPECT_FALSE(TakeCloseRequest()) << "move " << move;
    }
    EXPECT_EQ(SendMessageA(g_saverWindow, WM_MOUSEMOVE, 0, FarFrom(g_savedCursorPos)), 0);
    EXPECT_TRUE(TakeCloseRequest());
}

TEST_F(SaverWindowTest, CreationSetsUpTheDisplayAndDestructionTakesItDown)
{
    const int cursorCount = CursorDisplayCount();
    CreateSaver(FullScreen);
    // Full screen: the whole screen, topmost, owned by nothing, cursor hidden.
    EXPECT_EQ(g_screenWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(g_screenHeight, GetSystemMetrics(SM_CYSCREEN));
    RECT rect;
    GetWindowRect(g_saverWindow, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, g_screenWidth);
    EXPECT_EQ(rect.bottom, g_screenHeight);
    EXPECT_NE(GetWindowLongA(g_saverWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_NE(GetWindowLongA(g_saverWindow, GWL_STYLE) & WS_POPUP, 0);
    EXPECT_EQ(g_frameBuffer.Width(), g_screenWidth);
    EXPECT_EQ(g_frameBuffer.Height(), g_screenHeight);
    EXPECT_EQ(g_frameBuffer.BitCount(), 24);
    EXPECT_EQ(CursorDisplayCount(), cursorCount - 1);
    char title[64] = "";
    GetWindowTextA(g_saverWindow, title, sizeof title);
    EXPECT_STREQ(title, "Screen Saver");

    // The class: no icon (the program has none under 32512), the arrow, a black background.
    WNDCLASSA windowClass = {};
    ASSERT_TRUE(GetClassInfoA(g_instance, SaverClassName, &windowClass));
    EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(windowClass.hIcon, nullptr);
    EXPECT_EQ(windowClass.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(windowClass.hbrBackground, GetStockObject(BLACK_BRUSH));
    // The frame timer runs: a tick arrives (the wait is only a bound, not a measurement).
    MSG tick;
    bool ticked = false;
    for (int attempt = 0; attempt < 500 && !ticked; ++attempt) {
        ticked = PeekMessageA(&tick, g_saverWindow, WM_TIMER, WM_TIMER, PM_REMOVE) != 0;
        if (!ticked) {
            Sleep(10);
        }
    }
    EXPECT_TRUE(ticked);

    CloseSaverWindow();
    EXPECT_FALSE(IsWindow(g_saverWindow));
    WPARAM code = 99;
    ASSERT_TRUE(TakeQuit(code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(TakeQuit(code));
    EXPECT_EQ(g_frameBuffer.Pixels(), nullptr);
    EXPECT_EQ(CursorDisplayCount(), cursorCount);
}

// What code of this process can do to the full-screen window without its close: the window stays
// where it was, shown, topmost and drawing, and nothing asks to end the process.
TEST_F(SaverWindowTest, FullScreenWindowKeepsItsPlaceAndRunsOnWithoutItsOwnClose)
{
    const int cursorCount = CursorDisplayCount();
    CreateSaver(FullScreen);
    RECT place;
    GetWindowRect(g_saverWindow, &place);
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE;
    const struct {
        const char* name;
        void (*act)();
    } cases[] = {
        {"a WM_DESTROY not of its own close",
         [] { SendMessageA(g_saverWindow, WM_DESTROY, 0, 0); }},
        {"hidden", [] { ShowWindow(g_saverWindow, SW_HIDE); }},
        {"moved and shrunk",
         [] { SetWindowPos(g_saverWindow, nullptr, 5000, 5000, 10, 10, SWP_NOZORDER); }},
        {"moved only", [] { SetWindowPos(g_saverWindow, nullptr, 40, 30, 0, 0, SWP_NOSIZE); }},
        {"no longer topmost",
         [] { SetWindowPos(g_saverWindow, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
        {"sent to the bottom",
         [] { SetWindowPos(g_saverWindow, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
        {"hidden by SetWindowPos",
         [] { SetWindowPos(g_saverWindow, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        ASSERT_TRUE(IsWindow(g_saverWindow));
        RECT now;
        GetWindowRect(g_saverWindow, &now);
        EXPECT_TRUE(EqualRect(&now, &place));
        EXPECT_TRUE(IsWindowVisible(g_saverWindow));
        EXPECT_NE(GetWindowLongA(g_saverWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        EXPECT_EQ(GetWindow(g_saverWindow, GW_HWNDFIRST), g_saverWindow);
        WPARAM code = 0;
        EXPECT_FALSE(TakeQuit(code));
        EXPECT_NE(g_frameBuffer.Pixels(), nullptr);
        EXPECT_EQ(CursorDisplayCount(), cursorCount - 1);
    }
    // Its own close still ends it.
    CloseSaverWindow();
    EXPECT_FALSE(IsWindow(g_saverWindow));
    WPARAM code = 99;
    EXPECT_TRUE(TakeQuit(code));
    EXPECT_EQ(CursorDisplayCount(), cursorCount);
}

// Losing the keyboard to another program is input; losing it to a window of the saver's own (its
// password prompt) is not, and a preview never counts it.
TEST_F(SaverWindowTest, FullScreenDeactivationByAnotherProgramAsksToClose)
{
    HWND own = CreateHost(200, 100);
    const struct {
        const char* name;
        SaverMode mode;
        HWND activated;
        bool closes;
    } cases[] = {
        {"another program's window", FullScreen, nullptr, true},
        {"a window of the saver's own", FullScreen, own, false},
        {"a preview", Preview, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CreateSaver(c.mode, own);
        while (TakeCloseRequest()) {
        }
        SendMessageA(g_saverWindow, WM_ACTIVATE, WA_INACTIVE,
                     reinterpret_cast<LPARAM>(c.activated));
        EXPECT_EQ(TakeCloseRequest(), c.closes);
        CloseSaverWindow();
        UnregisterClassA(SaverClassName, g_instance);
    }
}

TEST_F(SaverWindowTest, WindowWithoutFrameBufferRunsOnAndCloses)
{
    // A host of no size: the frame buffer cannot be made, and that is not an error.
    HWND host = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, nullptr,
                                nullptr, g_instance, nullptr);
    ASSERT_NE(host, nullptr);
    CreateSaver(Preview, host);
    EXPECT_EQ(g_screenWidth, 0);
    EXPECT_EQ(g_frameBuffer.Pixels(), nullptr);
    for (int tick = 0; tick < 50; ++tick) {
        SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
    }
    EXPECT_TRUE(IsWindow(g_saverWindow));
    SendMessageA(g_saverWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(g_saverWindow));
    DestroyWindow(host);
}

TEST_F(SaverWindowTest, FullScreenWindowHasNoOwnerAndOutlivesTheWindowThatWasInFront)
{
    HWND front = CreateHost(200, 100);
    CreateSaver(FullScreen, front);
    EXPECT_EQ(GetWindow(g_saverWindow, GW_OWNER), nullptr);
    DestroyWindow(front);
    EXPECT_TRUE(IsWindow(g_saverWindow));
    WPARAM code = 0;
    EXPECT_FALSE(TakeQuit(code));
}

TEST_F(SaverWindowTest, PreviewTakesTheHostsOuterSizeAndDiesWithIt)
{
    HWND host = CreateHost(300, 200);
    CreateSaver(Preview, host);
    RECT outer;
    GetWindowRect(host, &outer);
    RECT client;
    GetClientRect(host, &client);
    ASSERT_LT(client.right, outer.right - outer.left); // the host has a frame
    EXPECT_EQ(g_screenWidth, outer.right - outer.left);
    EXPECT_EQ(g_screenHeight, outer.bottom - outer.top);
    RECT own;
    GetWindowRect(g_saverWindow, &own);
    EXPECT_EQ(own.right - own.left, g_screenWidth);
    EXPECT_EQ(own.bottom - own.top, g_screenHeight);
    EXPECT_EQ(GetParent(g_saverWindow), host);
    EXPECT_NE(GetWindowLongA(g_saverWindow, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_EQ(GetWindowLongA(g_saverWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Only the full-screen saver is found by the second-instance test.
    EXPECT_EQ(FindWindowA(SaverClassName, nullptr), nullptr);

    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(g_saverWindow));
    WPARAM code = 99;
    ASSERT_TRUE(TakeQuit(code));
    EXPECT_EQ(code, 0u);
}

TEST_F(SaverWindowTest, PreviewCloseRequestDestroysWithoutAnyPasswordCheck)
{
    PasswordSetting setting;
    const DWORD inUse = 1;
    setting.Set(REG_DWORD, &inUse, sizeof inUse); // with no PASSWORD.CPL: a check would fail
    MessageBoxWatcher watcher;
    HWND host = CreateHost(300, 200);
    CreateSaver(Preview, host);
    SendMessageA(g_saverWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(g_saverWindow));
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST_F(SaverWindowTest, FailedCreationReportsOne)
{
    g_saverMode = Preview;
    g_parentWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7ffffff0));
    EXPECT_EQ(CreateSaverWindow(1), 1); // a handle that names no window
    EXPECT_EQ(g_saverWindow, nullptr);
    UnregisterClassA(SaverClassName, g_instance);

    CreateSaver(FullScreen);
    g_saverMode = Preview;
    g_parentWindow = CreateHost(100, 100);
    EXPECT_EQ(CreateSaverWindow(1), 1); // the class is registered already
}

TEST_F(SaverWindowTest, PreviewWithoutAHostOfItsOwnCreatesNoWindow)
{
    // "/p 0" or "/p" alone while the desktop is in front, or no window at all: a preview there
    // would be a full-screen child of the desktop that nothing ends.
    const struct {
        const char* name;
        HWND parent;
    } cases[] = {{"the desktop", GetDesktopWindow()}, {"no window", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_saverMode = Preview;
        g_parentWindow = c.parent;
        EXPECT_EQ(CreateSaverWindow(1), 1);
        EXPECT_EQ(g_saverWindow, nullptr);
        EXPECT_EQ(FindWindowExA(GetDesktopWindow(), nullptr, SaverClassName, nullptr), nullptr);
        UnregisterClassA(SaverClassName, g_instance);
    }
}

// Paints the saver window's client area white, so that whatever the saver draws over it shows.
RECT PaintClientWhite(HDC deviceContext)
{
    RECT client;
    GetClientRect(g_saverWindow, &client);
    FillRect(deviceContext, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return client;
}

TEST_F(SaverWindowTest, TimerTickDrawsAFrameOverTheWholeWindow)
{
    CreateSaver(FullScreen);
    HDC deviceContext = GetDC(g_saverWindow);
    const RECT client = PaintClientWhite(deviceContext);
    const int right = client.right - 1;
    const int bottom = client.bottom - 1;
    ASSERT_EQ(GetPixel(deviceContext, right, bottom), RGB(255, 255, 255));

    // The first frame holds at most the few stars of one burst; the rest is the black clear.
    SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
    int black = 0;
    const int samples[][2] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {right / 2, 3}};
    for (const auto& point : samples) {
        black += GetPixel(deviceContext, point[0], point[1]) == RGB(0, 0, 0);
    }
    EXPECT_GE(black, 4);
    ReleaseDC(g_saverWindow, deviceContext);
}

TEST_F(SaverWindowTest, EraseLeavesTheWindowBlack)
{
    CreateSaver(FullScreen);
    HDC deviceContext = GetDC(g_saverWindow);
    const RECT client = PaintClientWhite(deviceContext);
    EXPECT_NE(
        SendMessageA(g_saverWindow, WM_ERASEBKGND, reinterpret_cast<WPARAM>(deviceContext), 0), 0);
    EXPECT_EQ(GetPixel(deviceContext, client.right / 2, client.bottom / 2), RGB(0, 0, 0));
    ReleaseDC(g_saverWindow, deviceContext);
}

// The window's client area read back from the screen in the engine's layout: a bottom-up 24-bit
// bitmap of `stride` bytes a row, from (left, top) of the window. A null window reads the
// screen itself, every monitor, in screen coordinates.
std::vector<unsigned char> CaptureWindow(HWND window, int width, int height, int stride,
                                         int left = 0, int top = 0)
{
    HDC windowContext = GetDC(window);
    HDC memoryContext = CreateCompatibleDC(windowContext);
    HBITMAP bitmap = CreateCompatibleBitmap(windowContext, width, height);
    HGDIOBJ previous = SelectObject(memoryContext, bitmap);
    BitBlt(memoryContext, 0, 0, width, height, windowContext, left, top, SRCCOPY);
    SelectObject(memoryContext, previous);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> bits(static_cast<size_t>(stride) * height);
    const int rows = GetDIBits(memoryContext, bitmap, 0, static_cast<UINT>(height), bits.data(),
                               &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memoryContext);
    ReleaseDC(window, windowContext);
    return rows == height ? bits : std::vector<unsigned char>();
}

// True when the picture reads the same from the top as from the bottom, which would hide a flip.
bool SameUpsideDown(const DisplayFrame& frame)
{
    const size_t rowBytes = static_cast<size_t>(frame.width) * 3;
    for (int row = 0; row < frame.height / 2; ++row) {
        if (memcmp(frame.bits + static_cast<size_t>(row) * frame.stride,
                   frame.bits + static_cast<size_t>(frame.height - 1 - row) * frame.stride,
                   rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// The rows of `shown` (a capture of the window in the engine's layout) that differ from the
// frame, padding aside; the first one in `firstWrong`.
int WrongRows(const std::vector<unsigned char>& shown, const DisplayFrame& frame, int& firstWrong)
{
    const size_t rowBytes = static_cast<size_t>(frame.width) * 3;
    int wrongRows = 0;
    firstWrong = -1;
    for (int row = 0; row < frame.height; ++row) {
        const size_t offset = static_cast<size_t>(row) * frame.stride;
        if (memcmp(shown.data() + offset, frame.bits + offset, rowBytes) != 0) {
            wrongRows += 1;
            firstWrong = firstWrong < 0 ? row : firstWrong;
        }
    }
    return wrongRows;
}

TEST_F(SaverWindowTest, TickShowsTheEnginesFrameOnTheWindowTheRightWayUp)
{
    CreateSaver(FullScreen);
    // Ticks until the frame holds light that a flip would move; bursts come at random.
    DisplayFrame frame = {};
    for (int tick = 0; tick < 1000; ++tick) {
        SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
        frame = CurrentFrame();
        if (!SameUpsideDown(frame)) {
            break;
        }
    }
    ASSERT_NE(frame.bits, nullptr);
    ASSERT_FALSE(SameUpsideDown(frame)) << "no burst in 1000 ticks";
    ASSERT_EQ(frame.width, g_screenWidth);
    ASSERT_EQ(frame.height, g_screenHeight);

    const std::vector<unsigned char> shown =
        CaptureWindow(g_saverWindow, frame.width, frame.height, frame.stride);
    ASSERT_FALSE(shown.empty());
    // Row by row, padding aside: the first wrong row says where the picture went.
    int firstWrong = 0;
    EXPECT_EQ(WrongRows(shown, frame, firstWrong), 0)
        << "first wrong row from the bottom: " << firstWrong;
}

// Tiles lit in `before` and dark in `now`: the light that a present of only the lit tiles
// would leave on the screen.
bool SomeTileWentDark(const std::vector<unsigned char>& before, const DisplayFrame& now)
{
    for (size_t tile = 0; tile < before.size(); ++tile) {
        if (before[tile] != 0 && now.litTiles[tile] == 0) {
            return true;
        }
    }
    return false;
}

TEST_F(SaverWindowTest, EveryPresentLeavesTheWindowEqualToTheFrame)
{
    CreateSaver(FullScreen);
    StartDisplay(g_screenWidth, g_screenHeight, 20261220); // a fixed show, bursts and all
    int darkened = 0;
    int lit = 0;
    std::vector<unsigned char> litBefore;
    for (int tick = 0; tick < 160; ++tick) {
        SCOPED_TRACE(tick);
        SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
        const DisplayFrame frame = CurrentFrame();
        ASSERT_NE(frame.litTiles, nullptr);
        const std::vector<unsigned char> shown =
            CaptureWindow(g_saverWindow, frame.width, frame.height, frame.stride);
        ASSERT_FALSE(shown.empty());
        int firstWrong = 0;
        ASSERT_EQ(WrongRows(shown, frame, firstWrong), 0)
            << "first wrong row from the bottom: " << firstWrong;
        const size_t tiles = static_cast<size_t>(frame.tileColumns) * frame.tileRows;
        lit += std::count(frame.litTiles, frame.litTiles + tiles, 1) > 0;
        darkened += !litBefore.empty() && SomeTileWentDark(litBefore, frame);
        litBefore.assign(frame.litTiles, frame.litTiles + tiles);
    }
    // The show must have had light, and light that went out, for the comparison to mean much.
    EXPECT_GT(lit, 20);
    EXPECT_GT(darkened, 5);
}

TEST_F(SaverWindowTest, ARedrawWithEraseShowsTheWholeFrameAtOnce)
{
    CreateSaver(FullScreen);
    StartDisplay(g_screenWidth, g_screenHeight, 7);
    DisplayFrame frame = {};
    for (int tick = 0; tick < 1000; ++tick) {
        SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
        frame = CurrentFrame();
        if (!SameUpsideDown(frame)) {
            break;
        }
    }
    ASSERT_FALSE(SameUpsideDown(frame)) << "no burst in 1000 ticks";
    // Erased black and repainted, with no tick in between: the frame must be back whole.
    RedrawWindow(g_saverWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    std::vector<unsigned char> shown =
        CaptureWindow(g_saverWindow, frame.width, frame.height, frame.stride);
    ASSERT_FALSE(shown.empty());
    int firstWrong = 0;
    EXPECT_EQ(WrongRows(shown, frame, firstWrong), 0)
        << "after the repaint, first wrong row " << firstWrong;

    // An erase that no repaint follows: the next tick sends the whole frame.
    HDC deviceContext = GetDC(g_saverWindow);
    SendMessageA(g_saverWindow, WM_ERASEBKGND, reinterpret_cast<WPARAM>(deviceContext), 0);
    ReleaseDC(g_saverWindow, deviceContext);
    for (int tick = 0; tick < 3; ++tick) {
        SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
        frame = CurrentFrame();
        shown = CaptureWindow(g_saverWindow, frame.width, frame.height, frame.stride);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(WrongRows(shown, frame, firstWrong), 0)
            << "tick " << tick << " after the erase, first wrong row " << firstWrong;
    }
}

TEST_F(SaverWindowTest, FrameTimerTicksEveryFewMilliseconds)
{
    CreateSaver(FullScreen);
    // 5 ms are asked for. The system may stretch that to its timer floor (about 10 ms under
    // Wine, 10 to 16 ms on Windows), but a period of 50 ms can never give 30 frames in a second.
    // A loaded machine may starve one second, so up to three are tried.
    const int enough = 30;
    int best = 0;
    for (int attempt = 0; attempt < 3 && best < enough; ++attempt) {
        int frames = 0;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 1000) {
            MSG message;
            if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
                continue;
            }
            frames += message.message == WM_TIMER && message.hwnd == g_saverWindow;
            DispatchMessageA(&message);
        }
        best = std::max(best, frames);
    }
    EXPECT_GE(best, enough);
}

// Run only on a display of several monitors, which tests/shell/monitors_test.py sets up.
using VirtualScreenTest = SaverFixture;

BOOL CALLBACK CollectMonitor(HMONITOR, HDC, LPRECT rect, LPARAM monitors)
{
    reinterpret_cast<std::vector<RECT>*>(monitors)->push_back(*rect);
    return TRUE;
}

TEST_F(VirtualScreenTest, OneFrameSpansEveryMonitorAndTheScreenShowsIt)
{
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    ASSERT_GE(monitors.size(), 2u) << "this test needs a display of two monitors or more";
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    CreateSaver(FullScreen);
    RECT window;
    GetWindowRect(g_saverWindow, &window);
    EXPECT_EQ(window.left, left);
    EXPECT_EQ(window.top, top);
    EXPECT_EQ(window.right, left + width);
    EXPECT_EQ(window.bottom, top + height);
    for (const RECT& monitor : monitors) {
        RECT common;
        IntersectRect(&common, &monitor, &window);
        EXPECT_TRUE(EqualRect(&common, &monitor))
            << "a monitor at " << monitor.left << ", " << monitor.top << " is not covered";
    }
    // One show at the whole virtual size: the renderer's frame at that size.
    ASSERT_EQ(g_screenWidth, width);
    ASSERT_EQ(g_screenHeight, height);

    StartDisplay(g_screenWidth, g_screenHeight, 20261221);
    int lit = 0;
    for (int tick = 0; tick < 150; ++tick) {
        SCOPED_TRACE(tick);
        SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
        if (tick % 10 != 9) {
            continue;
        }
        const DisplayFrame frame = CurrentFrame();
        // The screen is read back from the X server, which Wine hands the window's picture
        // when the thread waits for messages, as the saver's own loop does every turn.
        int wrongRows = -1;
        int firstWrong = 0;
        for (int attempt = 0; attempt < 80 && wrongRows != 0; ++attempt) {
            if (attempt > 0) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
            }
            const std::vector<unsigned char> shown =
                CaptureWindow(nullptr, frame.width, frame.height, frame.stride, left, top);
            ASSERT_FALSE(shown.empty());
            wrongRows = WrongRows(shown, frame, firstWrong);
        }
        ASSERT_EQ(wrongRows, 0) << "first wrong row from the bottom: " << firstWrong;
        lit += !SameUpsideDown(frame);
    }
    EXPECT_GT(lit, 5);
}

// Run only on a screen of 192 dots per inch (the prefix's LogPixels), which the test's entry in
// CTest sets up.
using ScaledScreenTest = SaverFixture;

// Screen pixels of `shown` (a capture of the whole window, bottom-up, `stride` bytes a row)
// that differ from the frame pixel whose 2x2 block they belong to; the first one's position.
int WrongBlockPixels(const std::vector<unsigned char>& shown, int width, int height, int stride,
                     const DisplayFrame& frame, POINT& firstWrong)
{
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* screenRow =
            shown.data() + static_cast<size_t>(height - 1 - y) * stride;
        const unsigned char* frameRow =
            frame.bits + static_cast<size_t>(frame.height - 1 - y / 2) * frame.stride;
        for (int x = 0; x < width; ++x) {
            if (memcmp(screenRow + x * 3, frameRow + (x / 2) * 3, 3) != 0) {
                if (wrong++ == 0) {
                    firstWrong = POINT{x, y};
                }
            }
        }
    }
    return wrong;
}

TEST_F(ScaledScreenTest, FullScreenShowsEachFramePixelAsAnExactTwoByTwoBlock)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpi, 192) << "this test needs LogPixels 192 in the prefix";
    CreateSaver(FullScreen);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // The frame is the size the system gives a program unaware of the scale: half of each side.
    EXPECT_EQ(g_screenWidth, (width + 1) / 2);
    EXPECT_EQ(g_screenHeight, (height + 1) / 2);
    RECT rect;
    GetWindowRect(g_saverWindow, &rect);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);

    StartDisplay(g_screenWidth, g_screenHeight, 20261220);
    const int stride = (width * 3 + 3) & ~3;
    int lit = 0;
    for (int tick = 0; tick < 120; ++tick) {
        SCOPED_TRACE(tick);
        SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
        if (tick % 3 != 0 && tick != 119) {
            continue; // every third present is read back, and the last
        }
        const DisplayFrame frame = CurrentFrame();
        ASSERT_EQ(frame.width, g_screenWidth);
        const std::vector<unsigned char> shown =
            CaptureWindow(g_saverWindow, width, height, stride);
        ASSERT_FALSE(shown.empty());
        POINT first = {-1, -1};
        ASSERT_EQ(WrongBlockPixels(shown, width, height, stride, frame, first), 0)
            << "first wrong screen pixel " << first.x << ", " << first.y;
        lit += !SameUpsideDown(frame);
    }
    EXPECT_GT(lit, 10);

    RedrawWindow(g_saverWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const std::vector<unsigned char> shown = CaptureWindow(g_saverWindow, width, height, stride);
    ASSERT_FALSE(shown.empty());
    POINT first = {-1, -1};
    EXPECT_EQ(WrongBlockPixels(shown, width, height, stride, CurrentFrame(), first), 0)
        << "after the repaint, first wrong screen pixel " << first.x << ", " << first.y;
}

TEST_F(ScaledScreenTest, PreviewKeepsOneScreenPixelPerFramePixel)
{
    HWND host = CreateHost(320, 240);
    CreateSaver(Preview, host);
    RECT outer;
    GetWindowRect(host, &outer);
    EXPECT_EQ(g_screenWidth, outer.right - outer.left);
    EXPECT_EQ(g_screenHeight, outer.bottom - outer.top);
    // The host clips its child; only what lies inside the host's client area can be read.
    RECT client;
    GetClientRect(host, &client);
    POINT origin = {0, 0};
    MapWindowPoints(g_saverWindow, host, &origin, 1);
    const int width = client.right - origin.x;
    const int height = client.bottom - origin.y;
    // Ticks until light falls in the part that can be read, away from its top-left quarter,
    // which a picture shown twice too large would show too.
    StartDisplay(g_screenWidth, g_screenHeight, 7);
    DisplayFrame frame = {};
    bool lit = false;
    for (int tick = 0; tick < 2000 && !lit; ++tick) {
        SendMessageA(g_saverWindow, WM_TIMER, 0, 0);
        frame = CurrentFrame();
        for (int y = height / 2; y < height && !lit; ++y) {
            const unsigned char* row =
                frame.bits + static_cast<size_t>(frame.height - 1 - y) * frame.stride;
            lit = std::any_of(row, row + width * 3, [](unsigned char byte) { return byte != 0; });
        }
    }
    ASSERT_TRUE(lit) << "no light in the pane's lower half in 2000 ticks";
    const int stride = (width * 3 + 3) & ~3;
    const std::vector<unsigned char> shown = CaptureWindow(g_saverWindow, width, height, stride);
    ASSERT_FALSE(shown.empty());
    int wrongRows = 0;
    for (int y = 0; y < height; ++y) {
        wrongRows += memcmp(shown.data() + static_cast<size_t>(height - 1 - y) * stride,
                            frame.bits + static_cast<size_t>(frame.height - 1 - y) * frame.stride,
                            static_cast<size_t>(width) * 3) != 0;
    }
    EXPECT_EQ(wrongRows, 0);
}

} // namespace
