#include "shell/RenderFrame.h"

#include <cstdlib>
#include <cstring>

#include "front/ChangedTiles.h"
#include "show/Display.h"

// The benchmark's build of the saver sets this to present the whole frame on every tick, the
// cost that presenting only the changed tiles saves, so that both can be measured in one run.
#ifndef SKYVALE_WHOLE_FRAME_PRESENT
#define SKYVALE_WHOLE_FRAME_PRESENT 0
#endif

namespace {

// What the window shows, as far as presenting knows it.
struct Presenter {
    int scale;
    // The lit-tile map of the frame on the screen, valid when shownKnown is set: every tile
    // outside it is black on the screen.
    unsigned char* shownTiles;
    int tileCapacity;
    bool shownKnown;
    // One band per tile row at most, kept from one tick to the next so that none is allocated.
    TileBand* bands;
    int bandCapacity;
};

Presenter g_presenter = {1, nullptr, 0, false, nullptr, 0};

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

// Keeps the map of the frame just presented whole; without a map (or room to copy it) the
// window's picture stays unknown, and the next tick presents the whole frame again.
void RememberShown(const DisplayFrame& frame)
{
    g_presenter.shownKnown = false;
    const int tiles = frame.tileColumns * frame.tileRows;
    if (frame.litTiles == nullptr || tiles <= 0) {
        return;
    }
    if (tiles > g_presenter.tileCapacity) {
        free(g_presenter.shownTiles);
        free(g_presenter.bands);
        g_presenter.tileCapacity = 0;
        g_presenter.bandCapacity = 0;
        g_presenter.shownTiles = static_cast<unsigned char*>(malloc(static_cast<size_t>(tiles)));
        g_presenter.bands =
            static_cast<TileBand*>(malloc(sizeof(TileBand) * static_cast<size_t>(frame.tileRows)));
        if (g_presenter.shownTiles == nullptr || g_presenter.bands == nullptr) {
            free(g_presenter.shownTiles);
            free(g_presenter.bands);
            g_presenter.shownTiles = nullptr;
            g_presenter.bands = nullptr;
            return;
        }
        g_presenter.tileCapacity = tiles;
        g_presenter.bandCapacity = frame.tileRows;
    }
    memcpy(g_presenter.shownTiles, frame.litTiles, static_cast<size_t>(tiles));
    g_presenter.shownKnown = true;
}

void PresentChanged(HDC deviceContext, const DisplayFrame& frame)
{
    if (SKYVALE_WHOLE_FRAME_PRESENT || !g_presenter.shownKnown || frame.litTiles == nullptr ||
        frame.tileRows > g_presenter.bandCapacity ||
        frame.tileColumns * frame.tileRows > g_presenter.tileCapacity) {
        PresentWholeFrame(deviceContext);
        return;
    }
    const int count = PlanChangedBands(frame.litTiles, g_presenter.shownTiles, frame.tileColumns,
                                       frame.tileRows, g_presenter.bands);
    for (int i = 0; i < count; ++i) {
        const PixelArea area = BandPixels(g_presenter.bands[i], frame.tileWidth, frame.tileHeight,
                                          frame.width, frame.height);
        if (area.width > 0 && area.height > 0) {
            SendRect(deviceContext, frame, area.x, area.y, area.width, area.height);
        }
    }
    memcpy(g_presenter.shownTiles, frame.litTiles,
           static_cast<size_t>(frame.tileColumns) * frame.tileRows);
}

} // namespace

void StartPresenting(int scale)
{
    g_presenter.scale = scale < 1 ? 1 : scale;
    g_presenter.shownKnown = false;
}

void StopPresenting()
{
    free(g_presenter.shownTiles);
    free(g_presenter.bands);
    g_presenter = Presenter{1, nullptr, 0, false, nullptr, 0};
}

void ForgetShownFrame()
{
    g_presenter.shownKnown = false;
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
