#include <windows.h>

#include <cstring>

#include "shell/Saver.h"
#include "shell/Texts.h"

int32_t g_passwordCheckDepth = 0;

namespace {

typedef BOOL(WINAPI* VerifyScreenSavePwdProc)(HWND window);
typedef DWORD(WINAPI* PwdChangePasswordProc)(LPCSTR provider, HWND window, DWORD reserved1,
                                             DWORD reserved2);

// GetProcAddress hands back a generic function pointer; going through void (*)() keeps the
// conversion to the real signature explicit.
template <typename Proc> Proc LookUp(HMODULE library, const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

void ShowPasswordError()
{
    MessageBoxA(nullptr, PasswordErrorText, PasswordErrorCaption, MB_OK);
}

// The check itself, between the depth count's rise and fall.
int CheckPassword(HWND window)
{
    HKEY desktop = nullptr;
    char emptyClass[] = "";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, emptyClass,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &desktop,
                        nullptr) != ERROR_SUCCESS) {
        ShowPasswordError();
        return 1;
    }
    // Whatever the value's type, its first four bytes are taken as the number; a longer value
    // fails to read and counts as no password.
    DWORD usePassword = 0;
    DWORD size = sizeof usePassword;
    const LONG read = RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&usePassword), &size);
    RegCloseKey(desktop);
    if (read != ERROR_SUCCESS || usePassword == 0) {
        return 0;
    }

    HMODULE library = LoadSystemLibrary("PASSWORD.CPL");
    if (library == nullptr) {
        ShowPasswordError();
        return 1;
    }
    const VerifyScreenSavePwdProc verify =
        LookUp<VerifyScreenSavePwdProc>(library, "VerifyScreenSavePwd");
    if (verify == nullptr) {
        ShowPasswordError();
        FreeLibrary(library);
        return 1;
    }
    // The system's check may run a message loop of its own, which re-enters the saver window.
    const BOOL verified = verify(window);
    FreeLibrary(library);
    return verified ? 0 : 1;
}

} // namespace

HMODULE LoadSystemLibrary(const char* fileName)
{
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    const size_t nameLength = strlen(fileName);
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    if (path[length - 1] != '\\') {
        path[length++] = '\\';
    }
    if (length + nameLength >= MAX_PATH) {
        return nullptr;
    }
    memcpy(path + length, fileName, nameLength + 1);
    return LoadLibraryA(path);
}

int ConfirmCloseWithPassword(HWND window)
{
    // A close request that arrives while the system's check is open is refused at once, so
    // that only one prompt is ever shown and only the outer request decides.
    ++g_passwordCheckDepth;
    if (g_passwordCheckDepth != 1) {
        --g_passwordCheckDepth;
        return 1;
    }
    const int keepRunning = CheckPassword(window);
    --g_passwordCheckDepth;
    return keepRunning;
}

void ChangeSaverPassword()
{
    HMODULE library = LoadSystemLibrary("MPR.DLL");
    if (library == nullptr) {
        MessageBoxA(nullptr, MprMissingText, MprMissingCaption, MB_OK);
        return;
    }
    const PwdChangePasswordProc change =
        LookUp<PwdChangePasswordProc>(library, "PwdChangePasswordA");
    if (change != nullptr) {
        change("SCRSAVE", g_parentWindow, 0, 0);
    }
    FreeLibrary(library);
}
