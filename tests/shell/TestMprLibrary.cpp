// Stands in for the system's MPR.DLL in the tests. Every load, call and release is appended as
// one line to the file that SKYVALE_MPR_RECORD names:
//   attach / call PROVIDER WINDOW RESERVED1 RESERVED2 / detach
#include <windows.h>

#include <cstdio>

namespace {

void Record(const char* line)
{
    char path[MAX_PATH] = "";
    if (GetEnvironmentVariableA("SKYVALE_MPR_RECORD", path, MAX_PATH) == 0) {
        return;
    }
    FILE* file = fopen(path, "a");
    if (file != nullptr) {
        fprintf(file, "%s\n", line);
        fclose(file);
    }
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        Record("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        Record("detach");
    }
    return TRUE;
}

extern "C" __declspec(dllexport) DWORD WINAPI
    PwdChangePasswordA(LPCSTR provider, HWND window, DWORD reserved1, DWORD reserved2)
{
    char line[512];
    snprintf(line, sizeof line, "call %s %lu %lu %lu", provider != nullptr ? provider : "(null)",
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)),
             static_cast<unsigned long>(reserved1), static_cast<unsigned long>(reserved2));
    Record(line);
    return 0;
}
