#include <windows.h>

#include "shell/Saver.h"

HINSTANCE g_instance = nullptr;
SaverMode g_saverMode = Configure;
HWND g_parentWindow = nullptr;

int ParseSaverArgs(const char* commandLine, HWND& parentWindowOut, SaverMode& modeOut)
{
    parentWindowOut = nullptr;
    if (lstrlenA(commandLine) == 0) {
        modeOut = Configure;
        return 0;
    }
    int32_t number = 0;
    if (FindSaverSwitch(commandLine, modeOut, number) != 0) {
        return 1;
    }
    // The handle arrives as its decimal value; 0 (or no number at all) means the window that
    // is in the foreground now.
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(number));
    if (number == 0) {
        window = GetForegroundWindow();
    }
    parentWindowOut = window;
    return 0;
}
