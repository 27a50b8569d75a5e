/*
 * Gives the shell tests their fixtures: a thread that records and dismisses message boxes, guards
 * that change the registry or place a file and undo it on destruction, and small queries about
 * folders, variables and the cursor. The guards do their setup in the constructor and their
 * cleanup in the destructor, so a test keeps one alive for as long as it needs the changed state.
 * ScratchUserKey redirects HKEY_CURRENT_USER for the whole process, so PasswordSetting calls made
 * meanwhile land in the scratch key.
 */
#include "TestSupport.h"

#include <sddl.h>

namespace {

struct FoundBox {
    HWND window;
};

BOOL CALLBACK FindOwnBox(HWND window, LPARAM lParam)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    // "#32770" is the window class of system dialogs, message boxes included. Returning FALSE ends
    // the enumeration at the first match, so one poll handles one box.
    if (process == GetCurrentProcessId() && lstrcmpA(className, "#32770") == 0 &&
        IsWindowVisible(window)) {
        reinterpret_cast<FoundBox*>(lParam)->window = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindStaticText(HWND child, LPARAM lParam)
{
    char className[16] = "";
    GetClassNameA(child, className, sizeof className);
    char text[512] = "";
    GetWindowTextA(child, text, sizeof text);
    // A message box's icon is a Static control too, but has no text, so the empty check keeps it
    // from replacing the message.
    if (lstrcmpiA(className, "Static") == 0 && text[0] != '\0') {
        *reinterpret_cast<std::string*>(lParam) = text;
    }
    return TRUE;
}

} // namespace

MessageBoxWatcher::MessageBoxWatcher()
{
    InitializeCriticalSection(&m_lock);
    // Manual reset, so the event stays signalled once set. It must exist before the thread starts,
    // as must the lock.
    m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    // The thread uses the lock and the event, so it has to end before either is destroyed.
    SetEvent(m_stop);
    WaitForSingleObject(m_thread, 10000);
    CloseHandle(m_thread);
    CloseHandle(m_stop);
    DeleteCriticalSection(&m_lock);
}

std::vector<MessageBoxWatcher::Box> MessageBoxWatcher::Boxes()
{
    EnterCriticalSection(&m_lock);
    // Copied under the lock, so the caller can walk the result while the watcher goes on
    // appending.
    std::vector<Box> boxes = m_boxes;
    LeaveCriticalSection(&m_lock);
    return boxes;
}

DWORD WINAPI MessageBoxWatcher::Watch(LPVOID self)
{
    MessageBoxWatcher& watcher = *static_cast<MessageBoxWatcher*>(self);
    HWND lastClosed = nullptr;
    // The wait is both the 20 ms pause between polls and the check for the stop request.
    while (WaitForSingleObject(watcher.m_stop, 20) == WAIT_TIMEOUT) {
        FoundBox found = {nullptr};
        EnumWindows(FindOwnBox, reinterpret_cast<LPARAM>(&found));
        // A box stays visible until its own thread handles the posted OK, so the next poll may
        // find it again; skipping it avoids a second record.
        if (found.window == nullptr || found.window == lastClosed) {
            continue;
        }
        Box box;
        char caption[256] = "";
        GetWindowTextA(found.window, caption, sizeof caption);
        box.caption = caption;
        EnumChildWindows(found.window, FindStaticText, reinterpret_cast<LPARAM>(&box.text));
        box.owner = GetWindow(found.window, GW_OWNER);
        EnterCriticalSection(&watcher.m_lock);
        watcher.m_boxes.push_back(box);
        LeaveCriticalSection(&watcher.m_lock);
        // Posting returns at once, where sending would block this thread until the box's thread
        // answered.
        PostMessageA(found.window, WM_COMMAND, IDOK, 0);
        lastClosed = found.window;
    }
    return 0;
}

namespace {

const char DesktopKey[] = "Control Panel\\desktop";
const char PasswordValue[] = "ScreenSaveUsePassword";

} // namespace

PasswordSetting::PasswordSetting()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, DesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    DWORD size = 0;
    // Without a buffer this query yields just the type and size; the second one fetches the bytes.
    // Keeping them raw lets a value of any type be restored unchanged.
    if (RegQueryValueExA(key, PasswordValue, nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS) {
        m_data.resize(size);
        m_hadValue = RegQueryValueExA(key, PasswordValue, nullptr, &m_type,
                                      size ? m_data.data() : nullptr, &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
}

PasswordSetting::~PasswordSetting()
{
    if (m_hadValue) {
        Set(m_type, m_data.data(), static_cast<DWORD>(m_data.size()));
    } else {
        Remove();
    }
}

void PasswordSetting::Remove()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, DesktopKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, PasswordValue);
        RegCloseKey(key);
    }
}

void PasswordSetting::Set(DWORD type, const void* data, DWORD size)
{
    HKEY key;
    // Opens the key if it exists and creates it otherwise, so the value can be set even where the
    // key is missing.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, DesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, PasswordValue, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
}

namespace {

const char ScratchKey[] = "Software\\SkyvaleTestUser";

} // namespace

ScratchUserKey::ScratchUserKey()
{
    // Clears what an interrupted earlier run may have left, so the test starts from an empty key.
    RegDeleteTreeA(HKEY_CURRENT_USER, ScratchKey);
    // Not volatile, so that a program that wrongly creates keys beneath it can do so.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ScratchKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &m_root, nullptr) == ERROR_SUCCESS) {
        // From here on, this process's HKEY_CURRENT_USER paths resolve beneath m_root.
        RegOverridePredefKey(HKEY_CURRENT_USER, m_root);
    }
}

ScratchUserKey::~ScratchUserKey()
{
    // The override has to go first: the delete at the end names the scratch key from the real
    // HKEY_CURRENT_USER and would otherwise search inside the scratch key itself.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (m_root == nullptr) {
        return;
    }
    // A descriptor that locks the owner out of reading still lets it rewrite the descriptor.
    HKEY desktop = nullptr;
    if (RegOpenKeyExA(m_root, "Control Panel\\desktop", 0, WRITE_DAC, &desktop) == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR open;
        InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
        // A DACL that is present but null grants everyone full access, whereas an empty one would
        // grant none. This lets the tree delete below open the key again.
        SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
        RegSetKeySecurity(desktop, DACL_SECURITY_INFORMATION, &open);
        RegCloseKey(desktop);
    }
    RegCloseKey(m_root);
    RegDeleteTreeA(HKEY_CURRENT_USER, ScratchKey);
}

bool ScratchUserKey::AddDesktop(DWORD usePassword, const char* securityDescriptor)
{
    HKEY desktop = nullptr;
    if (m_root == nullptr ||
        RegCreateKeyExA(m_root, "Control Panel\\desktop", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &desktop, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool done = RegSetValueExA(desktop, "ScreenSaveUsePassword", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&usePassword),
                               sizeof usePassword) == ERROR_SUCCESS;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    done = done && ConvertStringSecurityDescriptorToSecurityDescriptorA(
                       securityDescriptor, SDDL_REVISION_1, &descriptor, nullptr);
    // Applied after the value is written, since the descriptor may deny access to later opens.
    done =
        done && RegSetKeySecurity(desktop, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    // Still null if the conversion was skipped or failed, which LocalFree accepts.
    LocalFree(descriptor);
    RegCloseKey(desktop);
    return done;
}

bool ScratchUserKey::HasControlPanel()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(m_root, "Control Panel", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

PlacedFile::PlacedFile(const std::string& source, const std::string& target)
    : m_target(target), m_placed(CopyFileA(source.c_str(), target.c_str(), FALSE) != 0)
{
}

PlacedFile::~PlacedFile()
{
    // After a failed copy, whatever stands at the target is not this object's to delete.
    if (m_placed) {
        DeleteFileA(m_target.c_str());
    }
}

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    // "C:\t\a.exe" gives "C:\t\": the + 1 keeps the backslash.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string SystemFolder()
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    std::string folder(path, length);
    // The system leaves off the final backslash unless the directory is a drive's root.
    if (folder.empty() || folder.back() != '\\') {
        folder += '\\';
    }
    return folder;
}

std::string Variable(const char* name)
{
    char value[4096] = "";
    GetEnvironmentVariableA(name, value, sizeof value);
    return value;
}

int CursorDisplayCount()
{
    // ShowCursor returns the new count, so a count of 0 is raised to 1, put back to 0, and
    // reported as 1 - 1 = 0.
    const int raised = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return raised - 1;
}
