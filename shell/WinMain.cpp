#include <windows.h>

#include <commctrl.h>

#include "shell/Saver.h"
#include "shell/Texts.h"

namespace {

// Besides the messages, the loop wakes at least once per frame period to see whether a
// preview's host (or the saver's own window) is still there: a host that dies with its process
// leaves this one with no window and no message ever again.
int RunMessageLoop()
{
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Only the saver's own quit ends it; one that another program posted to the
                // window or the thread is dropped, and the show runs on.
                if (g_quitPosted) {
                    return 0;
                }
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        EndSaverWithoutWindow();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, FramePeriodMs, QS_ALLINPUT);
    }
}

// Held by a full-screen saver for as long as its process runs. The window test alone lets two
// starts a moment apart both pass before either has its window; the mutex is created or found
// in one step.
constexpr char FullScreenMutexName[] = "LUMORA.lmx.FullScreen";

// 1 when a full-screen saver runs already (or is starting). A full-screen start takes the
// mutex; every other start only looks for it, so that a preview never stops a new start.
int FullScreenSaverRuns(SaverMode mode)
{
    if (mode != FullScreen) {
        HANDLE running = OpenMutexA(SYNCHRONIZE, FALSE, FullScreenMutexName);
        if (running != nullptr) {
            CloseHandle(running);
            return 1;
        }
        return 0;
    }
    // Closed by the system when the process ends.
    HANDLE own = CreateMutexA(nullptr, FALSE, FullScreenMutexName);
    return own != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    g_instance = instance;
    // A full-screen saver is already on the screen (a preview is a child window and is not
    // found): whatever was asked, this start does nothing.
    if (FindWindowA(SaverClassName, nullptr) != nullptr) {
        return 0;
    }
    if (ParseSaverArgs(commandLine, g_parentWindow, g_saverMode) != 0) {
        return 0;
    }
    if (FullScreenSaverRuns(g_saverMode)) {
        return 0;
    }
    switch (g_saverMode) {
    case Configure:
        InitCommonControls();
        DialogBoxParamA(g_instance, MAKEINTRESOURCEA(AboutDialogId), nullptr, AboutDlgProc, 0);
        return 0;
    case ChangePassword:
        ChangeSaverPassword();
        return 0;
    case Preview:
    case FullScreen:
        if (CreateSaverWindow(g_saverMode == Preview) != 0) {
            MessageBoxA(nullptr, WindowErrorText, WindowErrorCaption, MB_OK | MB_SETFOREGROUND);
            return 0;
        }
        break;
    }
    return RunMessageLoop();
}
