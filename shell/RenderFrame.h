#pragma once

#include <windows.h>

// Presenting the display's frames in the saver window. The screen is kept equal to the last
// frame: after the first, a tick sends only the bands of tiles lit in this frame or in the one
// shown before it (the others are black in both), and a whole frame whenever what the window
// shows is not known. Each frame pixel is shown as a block of scale x scale screen pixels.

// Called when the window is created, before its first tick; scale is at least 1.
void StartPresenting(int scale);
// Frees what presenting holds; the next StartPresenting begins afresh.
void StopPresenting();
// The window's picture was lost (erased, or never drawn): the next present is a whole frame.
void ForgetShownFrame();

// Makes the next frame of the display and presents what changed. The device context belongs
// to the caller.
void RenderFrame(HDC deviceContext);
// Presents the current frame whole, as a repaint needs it.
void PresentWholeFrame(HDC deviceContext);
