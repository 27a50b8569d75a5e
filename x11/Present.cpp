#include "x11/Present.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "show/Display.h"
#include "x11/Overlay.h"

bool StartImage(State& state, int width, int height)
{
    if (!CreateImage(state.display, state.visual, state.depth, width, height, state.completionType,
                     state.image)) {
        std::fprintf(stderr, "skyvale: no memory for a %dx%d image\n", width, height);
        return false;
    }
    XImage* image = state.image.image;
    PixelLayout layout;
    layout.bitsPerPixel = image->bits_per_pixel;
    layout.msbFirst = image->byte_order == MSBFirst;
    layout.redMask = static_cast<uint32_t>(state.visual->red_mask);
    layout.greenMask = static_cast<uint32_t>(state.visual->green_mask);
    layout.blueMask = static_cast<uint32_t>(state.visual->blue_mask);
    layout.fillBits = 0;
    layout.fillBits = FillBitsOfDepth(state.depth, layout);
    if (!LayoutSupported(layout)) {
        std::fprintf(stderr,
                     "skyvale: the window's visual has %d bits per pixel with masks %#x, %#x, "
                     "%#x, which cannot be drawn\n",
                     layout.bitsPerPixel, layout.redMask, layout.greenMask, layout.blueMask);
        return false;
    }
    PrepareConverter(layout, state.converter);
    std::memset(image->data, 0,
                static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height));
    if (layout.fillBits != 0) {
        for (int y = 0; y < height; ++y) {
            unsigned char* row = reinterpret_cast<unsigned char*>(image->data) +
                                 static_cast<long>(y) * image->bytes_per_line;
            for (int x = 0; x < width; ++x) {
                StorePixel(layout, layout.fillBits, row + x * layout.bitsPerPixel / 8);
            }
        }
    }
    state.nextWholePut = 0;
    return true;
}

bool StartFrameRecords(State& state)
{
    std::free(state.blackBlocks);
    state.blackBlocks = static_cast<unsigned char*>(
        std::calloc(static_cast<size_t>(BlocksPerRow(state.frameWidth)) *
                        static_cast<size_t>(state.frameHeight),
                    1));
    const DisplayFrame frame = CurrentFrame();
    if (state.blackBlocks == nullptr ||
        !StartShownFrame(state.shown, frame.tileColumns, frame.tileRows)) {
        std::fprintf(stderr, "skyvale: no memory for a %dx%d frame\n", state.frameWidth,
                     state.frameHeight);
        return false;
    }
    return true;
}

namespace {

// The puts of one present, sent as they come but one behind, so that only the last asks for
// the shared put's completion: the server handles a client's requests in order, so the image
// may be written again once the last is done.
struct Puts {
    ImageArea held = {0, 0, 0, 0};
    bool sending = true; // false: the areas are not sent (the whole image goes instead)
};

void SendHeld(State& state, Puts& puts, bool last)
{
    const ImageArea area = puts.held;
    puts.held = ImageArea{0, 0, 0, 0};
    if (area.width > 0 && area.height > 0) {
        PutImage(state.display, state.window, state.gc, state.image, area.x, area.y,
                 static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), last);
    }
}

void Send(State& state, Puts& puts, ImageArea area)
{
    if (!puts.sending || area.width <= 0 || area.height <= 0) {
        return;
    }
    SendHeld(state, puts, false);
    puts.held = area;
}

// Brings the image up to the engine's last frame and sends what changed: the runs of tiles lit
// in this frame or in the one the image held (front/ShownFrame), each converted and sent as the
// rectangle of blocks written in it; without a usable map, the rectangle of the blocks written
// anywhere in the frame.
void ConvertFrame(State& state, const DisplayFrame& frame, Puts& puts)
{
    XImage* image = state.image.image;
    const FrameView view = {
        frame.bits,
        frame.width,
        frame.height,
        frame.stride,
        {frame.litTiles, frame.tileWidth, frame.tileHeight, frame.tileColumns, frame.tileRows}};
    const ImageView target = {reinterpret_cast<unsigned char*>(image->data), image->bytes_per_line,
                              image->width, image->height, state.options.scale};
    // The map must be of the grid the record was made for.
    if (!MapCoversFrame(view.tiles, frame.width, frame.height) ||
        !ShownFrameFits(state.shown, frame.tileColumns, frame.tileRows)) {
        LoseShownFrame(state.shown);
        Send(state, puts, ConvertChanges(state.converter, view, target, state.blackBlocks));
        return;
    }
    const int count = PlanShownRuns(state.shown, frame.litTiles);
    for (int i = 0; i < count; ++i) {
        const ImageArea part = BandPixels(state.shown.bands[i], frame.tileWidth, frame.tileHeight,
                                          frame.width, frame.height);
        Send(state, puts, ConvertChanges(state.converter, view, target, state.blackBlocks, part));
    }
    NoteShownFrame(state.shown, frame.litTiles);
}

} // namespace

void Present(State& state, bool frameIsNew, int64_t now)
{
    XImage* image = state.image.image;
    Puts puts;
    // Now and then the whole image, in case something else drew on the window.
    const bool whole = !frameIsNew || now >= state.nextWholePut;
    puts.sending = !whole;
    if (frameIsNew) {
        const DisplayFrame frame = CurrentFrame();
        const int scale = state.options.scale;
        if (frame.bits != nullptr && frame.width == state.frameWidth &&
            frame.height == state.frameHeight) {
            ConvertFrame(state, frame, puts);
        }
        if (state.overlay[0] != '\0') {
            // In the bottom left corner of the frame's part of the image, which the conversion
            // writes over: the rest of a window that the scale does not divide stays black.
            const int coveredWidth =
                state.frameWidth * scale < image->width ? state.frameWidth * scale : image->width;
            const int coveredHeight = state.frameHeight * scale < image->height
                                          ? state.frameHeight * scale
                                          : image->height;
            const ImageArea box =
                DrawOverlay(state.overlay, coveredHeight >= 720 ? 2 : 1, state.converter.layout,
                            reinterpret_cast<unsigned char*>(image->data), image->bytes_per_line,
                            coveredWidth, coveredHeight);
            // The box is not the frame's: the next conversion must write over it.
            const int left = box.x / scale;
            const int top = box.y / scale;
            const ImageArea under = {left, top, (box.x + box.width + scale - 1) / scale - left,
                                     (box.y + box.height + scale - 1) / scale - top};
            ForgetBlocks(state.blackBlocks, state.frameWidth, state.frameHeight, under);
            ForgetShownArea(state.shown, under, frame.tileWidth, frame.tileHeight);
            Send(state, puts, box);
        }
        if (whole) {
            state.nextWholePut = now + x11::Second;
        }
    }
    if (whole) {
        puts.held = ImageArea{0, 0, image->width, image->height};
    }
    SendHeld(state, puts, true);
}

void StopPresenting(State& state, bool tellServer)
{
    DestroyImage(state.display, state.image, tellServer);
    std::free(state.blackBlocks);
    state.blackBlocks = nullptr;
    StopShownFrame(state.shown);
}
