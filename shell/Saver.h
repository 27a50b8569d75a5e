#pragma once

#include <windows.h>

#include <cstdint>

// The run mode chosen by the command line.
enum SaverMode : int16_t {
    Configure = 0,      // the about box, then the end
    Preview = 1,        // drawing in a child window of g_parentWindow
    FullScreen = 2,     // drawing in a topmost window over the whole screen
    ChangePassword = 3, // the system's screen-saver password change, then the end
};

// The saver window's class, also looked for to refuse a second instance.
constexpr char SaverClassName[] = "LUMORA.lmx";
constexpr char SaverWindowTitle[] = "Screen Saver";
constexpr int AboutDialogId = 101;

// Written once at start-up.
extern HINSTANCE g_instance;
extern SaverMode g_saverMode;
extern HWND g_parentWindow; // from the command line, or the foreground window at start-up

// The one saver window and its state.
extern HWND g_saverWindow;
extern int16_t g_windowX;
extern int16_t g_windowY;
extern POINT g_savedCursorPos; // full screen only: where the cursor was at creation
extern UINT_PTR g_timerId;
extern uint16_t g_mouseMoveCount; // full screen only: moves since creation or a refused close

// Password checks running right now, nested through message dispatch.
extern int32_t g_passwordCheckDepth;

// Start-up. Both return 0 to go on and 1 to stop.
int ParseSaverArgs(const char* commandLine, HWND& parentWindowOut, SaverMode& modeOut);
// The switch search alone: the first entry of the switch table found anywhere in the text, and
// the number that follows it read as atol reads it. 1 when no switch occurs.
int FindSaverSwitch(const char* commandLine, SaverMode& modeOut, long& numberOut);

// The saver window. CreateSaverWindow returns 0 when the window exists, 1 on failure.
int CreateSaverWindow(int isPreview);
LRESULT CALLBACK SaverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The full-screen mouse rule: counts the move and tells whether it closes the saver (1).
int MouseMoveCloses(const POINT& savedCursorPos, LPARAM lParam, uint16_t& moveCount);

// 1 when the saver must keep running, 0 when the close may go on.
int ConfirmCloseWithPassword(HWND window);
void ChangeSaverPassword();
// Loads a library from the system folder only, never from the program's or the current folder.
HMODULE LoadSystemLibrary(const char* fileName);

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
