#include "shell/RenderFrame.h"

#include "show/Display.h"

void RenderFrame(HDC deviceContext)
{
    const int height = g_screenHeight;
    const int width = g_screenWidth;
    ComposeFrame();

    SetStretchBltMode(deviceContext, COLORONCOLOR);
    BITMAPINFO info;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // positive: the rows are stored bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = 0;
    info.bmiHeader.biXPelsPerMeter = 1;
    info.bmiHeader.biYPelsPerMeter = 1;
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biClrImportant = 0;
    // The bottom row, which the bottom-up layout stores first, starts the whole block.
    SetDIBitsToDevice(deviceContext, 0, 0, width, height, 0, 0, 0, height, CurrentFrame().bits,
                      &info, DIB_RGB_COLORS);
}
