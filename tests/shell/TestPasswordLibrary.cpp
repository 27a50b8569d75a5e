// Stands in for the system's PASSWORD.CPL in the tests. It reports through the environment of
// the process that loads it, since every load is a fresh copy with no state of its own:
//   SKYVALE_CPL_LOADS     each load appends the path it was loaded from, then a ';'
//   SKYVALE_VERIFY        accept | refuse | pump (pump: ask the window to close again, let
//                         that request be dispatched, then accept) | prompt (show a window
//                         owned by the saver, of class SkyvaleTestPrompt, with the owner
//                         disabled and a message loop of its own, as the system's prompt does,
//                         for SKYVALE_VERIFY_MS milliseconds, then refuse) | slow (accept after 6
//                         s, as a user slow to type the password)
//   SKYVALE_VERIFY_CALLS  number of checks so far
//   SKYVALE_VERIFY_WINDOW the window handle of the last check, in decimal
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HINSTANCE g_module = nullptr;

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

// A grey window away from the screen's top left corner, where the tests put their own windows.
void RunPrompt(HWND owner, DWORD milliseconds)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = g_module;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = "SkyvaleTestPrompt";
    RegisterClassA(&windowClass);
    HWND prompt = CreateWindowExA(0, windowClass.lpszClassName, "Password", WS_POPUP | WS_VISIBLE,
                                  900, 400, 300, 120, owner, nullptr, g_module, nullptr);
    EnableWindow(owner, FALSE);
    SetForegroundWindow(prompt);
    const DWORD start = GetTickCount();
    bool quit = false;
    while (!quit && GetTickCount() - start < milliseconds) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                quit = true;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    EnableWindow(owner, TRUE);
    DestroyWindow(prompt);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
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
    if (strcmp(mode, "prompt") == 0) {
        RunPrompt(window, static_cast<DWORD>(ReadNumber("SKYVALE_VERIFY_MS")));
        return FALSE;
    }
    return strcmp(mode, "accept") == 0;
}
