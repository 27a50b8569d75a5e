#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Watches this process's message boxes from a second thread, records each one and presses
// its OK, so a test can show that a box appeared (or none did) without ever hanging on it.
class MessageBoxWatcher {
public:
    struct Box {
        std::string caption; // in the ANSI code page, as the program passed it
        std::string text;
        HWND owner;
    };

    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // The boxes seen so far.
    std::vector<Box> Boxes();

private:
    static DWORD WINAPI Watch(LPVOID self);

    CRITICAL_SECTION m_lock;
    std::vector<Box> m_boxes;
    HANDLE m_stop;
    HANDLE m_thread;
};

// Sets HKCU\Control Panel\desktop\ScreenSaveUsePassword for one test and puts back what was
// there before (or its absence) afterwards.
class PasswordSetting {
public:
    PasswordSetting();
    ~PasswordSetting();
    PasswordSetting(const PasswordSetting&) = delete;
    PasswordSetting& operator=(const PasswordSetting&) = delete;

    void Remove();
    void Set(DWORD type, const void* data, DWORD size);

private:
    bool m_hadValue = false;
    DWORD m_type = 0;
    std::vector<unsigned char> m_data;
};

// Makes this process's HKEY_CURRENT_USER a scratch key for one test, holding either no
// "Control Panel" at all or "Control Panel\desktop" with the password value and the access that
// the given security descriptor (in the system's descriptor language) grants. Puts the real
// HKEY_CURRENT_USER back and deletes the scratch key afterwards.
class ScratchUserKey {
public:
    ScratchUserKey();
    ~ScratchUserKey();
    ScratchUserKey(const ScratchUserKey&) = delete;
    ScratchUserKey& operator=(const ScratchUserKey&) = delete;

    // False when any step failed.
    bool AddDesktop(DWORD usePassword, const char* securityDescriptor);
    // Whether the scratch key now holds "Control Panel" (which only the program could create).
    bool HasControlPanel();

private:
    HKEY m_root = nullptr;
};

// Copies a file into place for one test and deletes it afterwards.
class PlacedFile {
public:
    PlacedFile(const std::string& source, const std::string& target);
    ~PlacedFile();
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
    bool Placed() const { return m_placed; }

private:
    std::string m_target;
    bool m_placed;
};

std::string ProgramFolder(); // the folder of this test program, with a trailing backslash
std::string SystemFolder();  // with a trailing backslash
std::string Variable(const char* name); // an environment variable, empty when unset
int CursorDisplayCount();               // the thread's cursor display count, left unchanged
