#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "shell/Saver.h"

HINSTANCE g_instance = nullptr;
SaverMode g_saverMode = Configure;
HWND g_parentWindow = nullptr;

namespace {

struct SaverSwitch {
    char text[3];
    SaverMode mode;
};

// Searched in this order; the first entry found anywhere in the command line wins, so
// "/s /c" configures.
const SaverSwitch SaverSwitches[] = {
    {"-c", Configure},      {"-C", Configure},      {"/c", Configure},      {"/C", Configure},
    {"-p", Preview},        {"-P", Preview},        {"/p", Preview},        {"/P", Preview},
    {"-s", FullScreen},     {"-S", FullScreen},     {"/s", FullScreen},     {"/S", FullScreen},
    {"-a", ChangePassword}, {"-A", ChangePassword}, {"/a", ChangePassword}, {"/A", ChangePassword},
};

} // namespace

int FindSaverSwitch(const char* commandLine, SaverMode& modeOut, long& numberOut)
{
    for (const SaverSwitch& entry : SaverSwitches) {
        const char* found = strstr(commandLine, entry.text);
        if (found != nullptr) {
            modeOut = entry.mode;
            numberOut = atol(found + 2);
            return 0;
        }
    }
    return 1;
}

int ParseSaverArgs(const char* commandLine, HWND& parentWindowOut, SaverMode& modeOut)
{
    parentWindowOut = nullptr;
    if (lstrlenA(commandLine) == 0) {
        modeOut = Configure;
        return 0;
    }
    long number = 0;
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
