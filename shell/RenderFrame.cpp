#include "shell/RenderFrame.h"

#include <cstddef>

#include "front/ShownFrame.h"
#include "show/Display.h"

// The benchmark's build of the saver sets this to present the whole frame on every tick, the
// cost that presenting only the changed tiles saves, so that both can be measured in one run.
#ifndef SKYVALE_WHOLE_FRAME_PRESENT
#define SKYVALE_WHOLE_FRAME_PRESENT 0
#endif

namespace {

// How frames are presented, and what the window shows of them.
struct Presenter {
    int scale;
    ShownFrame shown;
};

Presenter g_presenter = {1, {nullptr, 0, 0, false, nullptr}};

// Sends the picture rows [top, top + rows) and columns [left, left + columns) of the frame,
// each pixel as a scale x scale block. The header describes only the band's rows, so that the
// transfer's bottom-up source origin is never in question.
void SendRect(HDC deviceContext, const DisplayFrame& frame, int left, int top, int columns,
              int rows)
{
    BITMAPINFO info;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = frame.width;
    info.bmiHeader.biHeight = rows; // positive: the rows are stored bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = 0;
    info.bmiHeader.biXPelsPerMeter = 1;
    info.bmiHeader.biYPelsPerMeter = 1;
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biClrImportant = 0;
    // The band's bottom picture row is memory row height - (top + rows).
    const unsigned char* bits =
        frame.bits + static_cast<size_t>(frame.height - top - rows) * frame.stride;
    const int scale = g_presenter.scale;
    if (scale == 1) {
        SetDIBitsToDevice(deviceContext, left, top, static_cast<DWORD>(columns),
                          static_cast<DWORD>(rows), left, 0, 0, static_cast<UINT>(rows), bits,
                          &info, DIB_RGB_COLORS);
        return;
    }
    StretchDIBits(deviceContext, left * scale, top * scale, columns * scale, rows * scale, left, 0,
                  columns, rows, bits, &info, DIB_RGB_COLORS, SRCCOPY);
}

// Keeps the map of the frame just presented whole; without a map (or the memory for its
// record) the window's picture stays unknown, and the next tick presents the whole frame again.
void RememberShown(const DisplayFrame& frame)
{
    ShownFrame& shown = g_presenter.shown;
    if (frame.litTiles != nullptr && !ShownFrameFits(shown, frame.tileColumns, frame.tileRows)) {
        StartShownFrame(shown, frame.tileColumns, frame.tileRows);
    }
    NoteShownFrame(shown, frame.litTiles);
}

void PresentChanged(HDC deviceContext, const DisplayFrame& frame)
{
    ShownFrame& shown = g_presenter.shown;
    if (SKYVALE_WHOLE_FRAME_PRESENT || ShownTiles(shown) == nullptr || frame.litTiles == nullptr ||
        !ShownFrameFits(shown, frame.tileColumns, frame.tileRows)) {
        PresentWholeFrame(deviceContext);
        return;
    }
    const int count = PlanShownBands(shown, frame.litTiles);
    for (int i = 0; i < count; ++i) {
        const PixelArea area = BandPixels(shown.bands[i], frame.tileWidth, frame.tileHeight,
                                          frame.width, frame.height);
        if (area.width > 0 && area.height > 0) {
            SendRect(deviceContext, frame, area.x, area.y, area.width, area.height);
        }
    }
    NoteShownFrame(shown, frame.litTiles);
}

} // namespace

void StartPresenting(int scale)
{
    g_presenter.scale = scale < 1 ? 1 : scale;
    LoseShownFrame(g_presenter.shown);
}

void StopPresenting()
{
    StopShownFrame(g_presenter.shown);
    g_presenter.scale = 1;
}

void ForgetShownFrame()
{
    LoseShownFrame(g_presenter.shown);
}

void RenderFrame(HDC deviceContext)
{
    ComposeFrame();
    const DisplayFrame frame = CurrentFrame();
    if (frame.bits == nullptr) {
        return; // no frame buffer: the window keeps its black background
    }
    SetStretchBltMode(deviceContext, COLORONCOLOR);
    PresentChanged(deviceContext, frame);
}

void PresentWholeFrame(HDC deviceContext)
{
    const DisplayFrame frame = CurrentFrame();
    if (frame.bits == nullptr) {
        return;
    }
    SetStretchBltMode(deviceContext, COLORONCOLOR);
    SendRect(deviceContext, frame, 0, 0, frame.width, frame.height);
    RememberShown(frame);
}
