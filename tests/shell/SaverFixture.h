#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "shell/Saver.h"

// Each test makes the one saver window of the process afresh, as the program would at
// start-up, and takes every trace of it away again.
class SaverFixture : public testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleA(nullptr);
        g_saverWindow = nullptr;
        g_mouseMoveCount = 0;
        g_passwordCheckDepth = 0;
        DrainQueue();
    }

    void TearDown() override
    {
        if (g_saverWindow != nullptr && IsWindow(g_saverWindow)) {
            CloseSaverWindow();
        }
        for (HWND host : m_hosts) {
            if (IsWindow(host)) {
                DestroyWindow(host);
            }
        }
        DrainQueue();
        UnregisterClassA(SaverClassName, g_instance);
        EXPECT_EQ(g_passwordCheckDepth, 0);
    }

    // The saver in the given mode; a preview goes into `parent`, a full screen names it as the
    // window that was in front.
    void CreateSaver(SaverMode mode, HWND parent = nullptr)
    {
        g_saverMode = mode;
        g_parentWindow = parent;
        ASSERT_EQ(CreateSaverWindow(mode == Preview ? 1 : 0), 0);
        ASSERT_TRUE(IsWindow(g_saverWindow));
    }

    // A plain top-level window of this thread, closed by TearDown.
    HWND CreateHost(int width, int height)
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = g_instance;
        windowClass.lpszClassName = "SkyvaleTestHost";
        RegisterClassA(&windowClass);
        HWND host =
            CreateWindowExA(0, windowClass.lpszClassName, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            50, 60, width, height, nullptr, nullptr, g_instance, nullptr);
        m_hosts.push_back(host);
        return host;
    }

    // Takes a close request out of the queue; true when one was there.
    static bool TakeCloseRequest()
    {
        MSG message;
        return PeekMessageA(&message, g_saverWindow, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }

    // Takes the quit message out of the queue; true and its code when one was there.
    static bool TakeQuit(WPARAM& code)
    {
        MSG message;
        if (!PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            return false;
        }
        code = message.wParam;
        return true;
    }

    // Drops whatever is queued (timer ticks, input, a quit) without dispatching it.
    static void DrainQueue()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

private:
    std::vector<HWND> m_hosts;
};
