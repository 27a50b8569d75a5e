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

// Owned by the saver window, so that it shows above that topmost window: an owned window is
// always kept in front of its owner. (A topmost flag on an unowned box is not honoured everywhere,
// and leaves the order among topmost windows to chance.) The owner is disabled while the box is
// open, so input behind it starts no new close request.
void ShowPasswordError(HWND window)
{
    MessageBoxA(window, PasswordErrorText, PasswordErrorCaption, MB_OK);
}

// The check itself, between the depth count's rise and fall. A password that cannot be checked
// at all (the setting is unreadable, or the system has no check) is reported and then lets the
// close go on: a lock that no input can open would be a hang, not a protection.
int CheckPassword(HWND window)
{
    // Read-only: reading the setting creates and changes nothing. No key means no password.
    HKEY desktop = nullptr;
    const LONG opened =
        RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, KEY_QUERY_VALUE, &desktop);
    if (opened == ERROR_FILE_NOT_FOUND) {
        return 0;
    }
    if (opened != ERROR_SUCCESS) {
        ShowPasswordError(window);
        return 0;
    }
    // A text value is read by the number it spells, any other by its first bytes
    // (PasswordSettingInUse). A value longer than the buffer fails to read and counts as no
    // password, as does a number value longer than 4 bytes.
    unsigned char setting[32] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof setting;
    const LONG read =
        RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, &type, setting, &size);
    RegCloseKey(desktop);
    if (read != ERROR_SUCCESS ||
        !PasswordSettingInUse(type == REG_SZ || type == REG_EXPAND_SZ, setting, size)) {
        return 0;
    }

    HMODULE library = LoadSystemLibrary(PasswordLibraryName);
    if (library == nullptr) {
        ShowPasswordError(window);
        return 0;
    }
    const VerifyScreenSavePwdProc verify =
        LookUp<VerifyScreenSavePwdProc>(library, "VerifyScreenSavePwd");
    if (verify == nullptr) {
        ShowPasswordError(window);
        FreeLibrary(library);
        return 0;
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
    HMODULE library = LoadSystemLibrary(MprLibraryName);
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
