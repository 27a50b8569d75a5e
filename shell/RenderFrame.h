#pragma once

#include <windows.h>

// Makes the next frame of the display and copies it to the window in one bitmap transfer.
// The device context belongs to the caller.
void RenderFrame(HDC deviceContext);
