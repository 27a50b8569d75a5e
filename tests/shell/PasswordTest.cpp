// This file is written in UTF-8; the build stores its strings in code page 932, like the
// program's own texts, so that they compare with what the message boxes show.
#include <windows.h>

#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SaverFixture.h"
#include "TestSupport.h"

namespace {

const char kCheckErrorText[] = "パスワードを確認できません";
const char kCheckErrorCaption[] = "設定値取得エラー";

// The test library stands in for the system's PASSWORD.CPL; the change library lacks its
// entry point.
const char kPasswordLibrary[] = "skyvale-test-password.dll";
const char kEntryPointLess[] = "skyvale-test-mpr.dll";

class PasswordTest : public SaverFixture {
protected:
    void SetUp() override
    {
        SaverFixture::SetUp();
        // A leftover of an interrupted run would turn every case into a real check.
        DeleteFileA((SystemFolder() + "PASSWORD.CPL").c_str());
        for (const char* name : {"SKYVALE_CPL_LOADS", "SKYVALE_VERIFY", "SKYVALE_VERIFY_CALLS",
                                 "SKYVALE_VERIFY_WINDOW"}) {
            SetEnvironmentVariableA(name, nullptr);
        }
        CreateSaver(FullScreen);
    }

    void UsePassword()
    {
        const DWORD inUse = 1;
        m_setting.Set(REG_DWORD, &inUse, sizeof inUse);
    }

    std::unique_ptr<PlacedFile> InstallSystemLibrary(const char* source)
    {
        auto placed =
            std::make_unique<PlacedFile>(ProgramFolder() + source, SystemFolder() + "PASSWORD.CPL");
        EXPECT_TRUE(placed->Placed());
        return placed;
    }

    static void ExpectOneCheckErrorBox(MessageBoxWatcher& watcher)
    {
        const std::vector<MessageBoxWatcher::Box> boxes = WaitForBoxes(watcher, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kCheckErrorText);
        EXPECT_EQ(boxes[0].caption, kCheckErrorCaption);
        // Owned by the saver window, which keeps it above that topmost window.
        EXPECT_EQ(boxes[0].owner, g_saverWindow);
    }

    // MessageBoxA returns once the watcher has pressed OK, so the box is recorded by then;
    // the short wait only covers the watcher's bookkeeping.
    static std::vector<MessageBoxWatcher::Box> WaitForBoxes(MessageBoxWatcher& watcher,
                                                            size_t count)
    {
        for (int attempt = 0; attempt < 100 && watcher.Boxes().size() < count; ++attempt) {
            Sleep(10);
        }
        return watcher.Boxes();
    }

    PasswordSetting m_setting;
};

struct SettingCase {
    const char* name;
    DWORD type; // 0: the value is absent
    const char* data;
    DWORD size;
    bool inUse; // with no PASSWORD.CPL installed, a password in use cannot be checked
};

const SettingCase kSettingCases[] = {
    {"value absent", 0, nullptr, 0, false},
    {"number 0", REG_DWORD, "\0\0\0\0", 4, false},
    {"number 1", REG_DWORD, "\1\0\0\0", 4, true},
    // Text is read by the number it spells; every other type by its first bytes.
    {"text \"0\"", REG_SZ, "0", 2, false},
    {"text \"1\"", REG_SZ, "1", 2, true},
    {"empty text", REG_SZ, "", 1, false},
    {"expandable text \"0\"", REG_EXPAND_SZ, "0", 2, false},
    {"expandable text \"1\"", REG_EXPAND_SZ, "1", 2, true},
    {"the bytes of \"0\" as binary read as 48", REG_BINARY, "0", 2, true},
    // A value is read whole, however long.
    {"long text of zeros, then 1", REG_SZ, "00000000000000000000000000000000000000001", 42, true},
    {"\"1\" and blanks to 33 bytes", REG_SZ, "1                               ", 33, true},
    {"\"0\" and blanks to 40 bytes", REG_SZ, "0                                      ", 40, false},
    {"list of strings \"0\"", REG_MULTI_SZ, "0\0", 3, false},
    {"list of strings \"1\"", REG_MULTI_SZ, "1\0", 3, true},
    {"64-bit number 1", REG_QWORD, "\1\0\0\0\0\0\0\0", 8, true},
    {"64-bit number 0", REG_QWORD, "\0\0\0\0\0\0\0\0", 8, false},
    {"5 bytes, the first 1", REG_BINARY, "\1\0\0\0\0", 5, true},
    {"5 bytes of 0", REG_BINARY, "\0\0\0\0\0", 5, false},
    {"short value", REG_BINARY, "\1", 1, true},
};

// Where no check is possible, the close goes on once the message has been acknowledged.
TEST_F(PasswordTest, SettingDecidesWhetherAPasswordIsAsked)
{
    // Far past any fixed buffer: 64 KiB of blanks before the 1.
    const std::string longText = std::string(65536, ' ') + "1";
    std::vector<SettingCase> cases(std::begin(kSettingCases), std::end(kSettingCases));
    cases.push_back({"\"1\" after 64 KiB of blanks", REG_SZ, longText.c_str(),
                     static_cast<DWORD>(longText.size() + 1), true});
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.type == 0) {
            m_setting.Remove();
        } else {
            m_setting.Set(c.type, c.data, c.size);
        }
        MessageBoxWatcher watcher;
        EXPECT_EQ(ConfirmCloseWithPassword(g_saverWindow), 0);
        if (c.inUse) {
            ExpectOneCheckErrorBox(watcher);
        } else {
            EXPECT_TRUE(watcher.Boxes().empty());
        }
        EXPECT_EQ(g_passwordCheckDepth, 0);
        EXPECT_EQ(Variable("SKYVALE_CPL_LOADS"), "");
    }
}

struct KeyCase {
    const char* name;
    const char* access; // null: no "Control Panel" key at all
    DWORD usePassword;
    bool reported;
};

// The access strings: "KR" lets everyone read the key and nothing more; an empty list lets
// nobody open it.
const KeyCase kKeyCases[] = {
    {"no key means no password", nullptr, 0, false},
    {"key that may only be read, no password", "D:(A;;KR;;;WD)", 0, false},
    {"key that may only be read, password in use", "D:(A;;KR;;;WD)", 1, true},
    {"key that cannot be opened", "D:", 1, true},
};

TEST_F(PasswordTest, SettingIsReadWithoutWritingAndAnUnreadableOneLetsTheCloseGoOn)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        ScratchUserKey user;
        if (c.access != nullptr) {
            ASSERT_TRUE(user.AddDesktop(c.usePassword, c.access));
        }
        MessageBoxWatcher watcher;
        EXPECT_EQ(ConfirmCloseWithPassword(g_saverWindow), 0);
        if (c.reported) {
            ExpectOneCheckErrorBox(watcher);
        } else {
            EXPECT_TRUE(watcher.Boxes().empty());
        }
        // Reading the setting created nothing.
        EXPECT_EQ(user.HasControlPanel(), c.access != nullptr);
        EXPECT_EQ(g_passwordCheckDepth, 0);
    }
}

TEST_F(PasswordTest, SystemCheckDecidesAndGetsTheSaverWindow)
{
    UsePassword();
    auto library = InstallSystemLibrary(kPasswordLibrary);
    struct Case {
        const char* verify;
        int keepsRunning;
    };
    for (const Case& c : {Case{"refuse", 1}, Case{"accept", 0}}) {
        SCOPED_TRACE(c.verify);
        SetEnvironmentVariableA("SKYVALE_VERIFY", c.verify);
        SetEnvironmentVariableA("SKYVALE_VERIFY_CALLS", nullptr);
        MessageBoxWatcher watcher;
        EXPECT_EQ(ConfirmCloseWithPassword(g_saverWindow), c.keepsRunning);
        EXPECT_EQ(Variable("SKYVALE_VERIFY_CALLS"), "1");
        EXPECT_EQ(Variable("SKYVALE_VERIFY_WINDOW"),
                  std::to_string(reinterpret_cast<UINT_PTR>(g_saverWindow)));
        EXPECT_TRUE(watcher.Boxes().empty());
        EXPECT_EQ(g_passwordCheckDepth, 0);
    }
    // Loaded from the system folder, once per check, and released after each.
    const std::string path = SystemFolder() + "PASSWORD.CPL";
    EXPECT_EQ(Variable("SKYVALE_CPL_LOADS"), path + ";" + path + ";");
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
}

TEST_F(PasswordTest, MissingEntryPointCannotBeChecked)
{
    UsePassword();
    auto library = InstallSystemLibrary(kEntryPointLess);
    MessageBoxWatcher watcher;
    EXPECT_EQ(ConfirmCloseWithPassword(g_saverWindow), 0);
    ExpectOneCheckErrorBox(watcher);
    EXPECT_EQ(GetModuleHandleA((SystemFolder() + "PASSWORD.CPL").c_str()), nullptr);
}

TEST_F(PasswordTest, LibraryBesideTheProgramOrInTheCurrentFolderIsNeverLoaded)
{
    UsePassword();
    char temporary[MAX_PATH];
    GetTempPathA(MAX_PATH, temporary);
    const std::string currentFolder = std::string(temporary) + "skyvale-planted\\";
    CreateDirectoryA(currentFolder.c_str(), nullptr);
    char previousFolder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previousFolder);
    {
        PlacedFile besideProgram(ProgramFolder() + kPasswordLibrary,
                                 ProgramFolder() + "PASSWORD.CPL");
        PlacedFile inCurrentFolder(ProgramFolder() + kPasswordLibrary,
                                   currentFolder + "PASSWORD.CPL");
        ASSERT_TRUE(besideProgram.Placed());
        ASSERT_TRUE(inCurrentFolder.Placed());
        SetCurrentDirectoryA(currentFolder.c_str());
        SetEnvironmentVariableA("SKYVALE_VERIFY", "accept");

        MessageBoxWatcher watcher;
        EXPECT_EQ(ConfirmCloseWithPassword(g_saverWindow), 0);
        ExpectOneCheckErrorBox(watcher);
        EXPECT_EQ(Variable("SKYVALE_CPL_LOADS"), "");
        SetCurrentDirectoryA(previousFolder);
    }
    RemoveDirectoryA(currentFolder.c_str());
}

TEST_F(PasswordTest, RefusedCloseKeepsTheSaverAndPutsTheCursorBack)
{
    UsePassword();
    auto library = InstallSystemLibrary(kPasswordLibrary);
    SetEnvironmentVariableA("SKYVALE_VERIFY", "refuse");
    SetCursorPos(g_savedCursorPos.x + 50, g_savedCursorPos.y + 40);
    g_mouseMoveCount = 9;

    EXPECT_EQ(SendMessageA(g_saverWindow, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(g_saverWindow));
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, g_savedCursorPos.x);
    EXPECT_EQ(cursor.y, g_savedCursorPos.y);
    EXPECT_EQ(g_mouseMoveCount, 0);
    // Six more moves are ignored again before the rule tests.
    for (int move = 1; move <= 6; ++move) {
        SendMessageA(g_saverWindow, WM_MOUSEMOVE, 0,
                     MAKELPARAM(g_savedCursorPos.x + 50, g_savedCursorPos.y + 50));
        EXPECT_FALSE(TakeCloseRequest()) << "move " << move;
    }

    SetEnvironmentVariableA("SKYVALE_VERIFY", "accept");
    SendMessageA(g_saverWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(g_saverWindow));
}

TEST_F(PasswordTest, CloseRequestDuringTheCheckIsRefusedAtOnce)
{
    UsePassword();
    auto library = InstallSystemLibrary(kPasswordLibrary);
    SetEnvironmentVariableA("SKYVALE_VERIFY", "pump");
    g_mouseMoveCount = 9;
    MessageBoxWatcher watcher;

    SendMessageA(g_saverWindow, WM_CLOSE, 0, 0);
    // The nested request went through the refusal path, started no second check, and the
    // outer check's acceptance closed the saver.
    EXPECT_EQ(g_mouseMoveCount, 0);
    EXPECT_EQ(Variable("SKYVALE_VERIFY_CALLS"), "1");
    EXPECT_FALSE(IsWindow(g_saverWindow));
    EXPECT_EQ(g_passwordCheckDepth, 0);
    EXPECT_TRUE(watcher.Boxes().empty());
}

} // namespace
