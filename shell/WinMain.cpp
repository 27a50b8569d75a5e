#include <windows.h>

#include <commctrl.h>

#include "shell/Saver.h"
#include "shell/Texts.h"

namespace {

int RunMessageLoop()
{
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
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
