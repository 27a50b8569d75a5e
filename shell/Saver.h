#pragma once

#include <windows.h>

#include <cstdint>

#include "shell/SaverRules.h"

// The saver window's class, also looked for to refuse a second instance.
constexpr char SaverClassName[] = "LUMORA.lmx";
constexpr char SaverWindowTitle[] = "Screen Saver";
constexpr int AboutDialogId = 101;
// The display is paced by the frame timer alone: one frame per tick of this period.
constexpr UINT FramePeriodMs = 5;

// Written once at start-up.
extern HINSTANCE g_instance;
extern SaverMode g_saverMode;
extern HWND g_parentWindow; // from the command line, or the foreground window at start-up

// The one saver window and its state.
extern HWND g_saverWindow;
extern POINT g_savedCursorPos;    // full screen only: where the cursor was at creation
extern uint16_t g_mouseMoveCount; // full screen only: moves since creation or a refused close

// Set when the saver window's destruction posted the quit message: the message loop ends on
// that quit alone, never on one that another program posted.
extern int g_quitPosted;

// Password checks running right now, nested through message dispatch.
extern int32_t g_passwordCheckDepth;

// Start-up. Both return 0 to go on and 1 to stop.
int ParseSaverArgs(const char* commandLine, HWND& parentWindowOut, SaverMode& modeOut);

// The saver window. CreateSaverWindow returns 0 when the window exists, 1 on failure.
int CreateSaverWindow(int isPreview);
LRESULT CALLBACK SaverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The saver's own approved close: destroys the saver window, which then takes the display down
// and posts the quit message. In full screen this is the one way out; the input rules and the
// password check decide when it is taken.
void CloseSaverWindow();
// A preview ends when its host window is gone: destroys the saver window, or takes the display
// down when the window went with the host. A full-screen saver whose window the system took
// away ends too. 1 when it ended the saver. Called on every turn of the message loop, which
// turns at least once per frame period.
int EndSaverWithoutWindow();

// 1 when the saver must keep running, 0 when the close may go on.
int ConfirmCloseWithPassword(HWND window);
void ChangeSaverPassword();
// Loads a library from the system folder only, never from the program's or the current folder.
HMODULE LoadSystemLibrary(const char* fileName);

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
