// Stands in for the system's PASSWORD.CPL in the tests. It reports through the environment of
// the process that loads it, since every load is a fresh copy with no state of its own:
//   SKYVALE_CPL_LOADS     each load appends the path it was loaded from, then a ';'
//   SKYVALE_VERIFY        accept | refuse | pump (pump: ask the window to close again, let
//                         that request be dispatched, then accept) | slow (accept after 6 s,
//                         as a user slow to type the password)
//   SKYVALE_VERIFY_CALLS  number of checks so far
//   SKYVALE_VERIFY_WINDOW the window handle of the last check, in decimal
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void AppendVariable(const char* name, const char* text)
{
    char value[4096] = "";
    GetEnvironmentVariableA(name, value, sizeof value);
    strncat(value, text, sizeof value - strlen(value) - 1);
    SetEnvironmentVariableA(name, value);
}

long ReadNumber(const char* name)
{
    char value[32] = "";
    GetEnvironmentVariableA(name, value, sizeof value);
    return atol(value);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH];
        GetModuleFileNameA(module, path, MAX_PATH);
        AppendVariable("SKYVALE_CPL_LOADS", path);
        AppendVariable("SKYVALE_CPL_LOADS", ";");
    }
    return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI VerifyScreenSavePwd(HWND window)
{
    char text[32];
    snprintf(text, sizeof text, "%ld", ReadNumber("SKYVALE_VERIFY_CALLS") + 1);
    SetEnvironmentVariableA("SKYVALE_VERIFY_CALLS", text);
    snprintf(text, sizeof text, "%lu",
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    SetEnvironmentVariableA("SKYVALE_VERIFY_WINDOW", text);

    char mode[16] = "";
    GetEnvironmentVariableA("SKYVALE_VERIFY", mode, sizeof mode);
    if (strcmp(mode, "pump") == 0) {
        // Like a real prompt's own message loop: the window's messages are dispatched while
        // the check is open, a second close request among them.
        PostMessageA(window, WM_CLOSE, 0, 0);
        MSG message;
        while (PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        return TRUE;
    }
    if (strcmp(mode, "slow") == 0) {
        Sleep(6000);
        return TRUE;
    }
    return strcmp(mode, "accept") == 0;
}
