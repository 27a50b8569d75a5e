#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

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

// Whether the password setting of the opened desktop key asks for the password, from the value
// read whole, however long it is. No value means no password. A value that is there but cannot
// be read (it keeps growing between the two reads, or no memory is left for it) may say "on",
// so it asks.
int PasswordSettingAsks(HKEY desktop)
{
    const char* const name = "ScreenSaveUsePassword";
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        LONG read = RegQueryValueExA(desktop, name, nullptr, &type, nullptr, &size);
        if (read == ERROR_FILE_NOT_FOUND) {
            return 0;
        }
        if (read != ERROR_SUCCESS) {
            return 1;
        }
        // One byte more than asked for, so that an empty value still has a buffer.
        const std::unique_ptr<unsigned char[]> setting(new (std::nothrow) unsigned char[size + 1]);
        if (setting == nullptr) {
            return 1;
        }
        DWORD got = size + 1;
        read = RegQueryValueExA(desktop, name, nullptr, &type, setting.get(), &got);
        if (read == ERROR_FILE_NOT_FOUND) {
            return 0;
        }
        if (read == ERROR_MORE_DATA) {
            continue; // written meanwhile: ask its size again
        }
        if (read != ERROR_SUCCESS) {
            return 1;
        }
        const int isText = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
        return PasswordSettingInUse(isText, setting.get(), got);
    }
    return 1;
}

// The check itself, between the depth count's rise and fall. A password that cannot be checked
// at all (the settings key cannot be opened, or the system has no check) is reported and then lets
// the close go on: a lock that no input can open would be a hang, not a protection.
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
    // A text value is read by the number it spells, any other by its bytes
    // (PasswordSettingInUse); one that cannot be read is put to the check.
    const int asks = PasswordSettingAsks(desktop);
    RegCloseKey(desktop);
    if (asks == 0) {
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
