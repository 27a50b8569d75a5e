#pragma once

#include <X11/Xlib.h>
#include <cstdint>

#include "front/ShownFrame.h"
#include "x11/Convert.h"
#include "x11/Options.h"
#include "x11/Schedule.h"
#include "x11/SharedImage.h"

// The display's state, one State handed to each of its steps: the window (Window.h), the
// image and what it shows (Present.h), and the loop's schedule and counts (Skyvale.cpp).

// Ticks and frames counted from a clock value on, with the CPU time used by then.
struct Counts {
    int64_t ticks = 0;
    int64_t frames = 0;
    int64_t since = 0;
    double cpuSince = 0;
};

// Everything the display knows, handed to each of its steps.
struct State {
    Options options;

    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    Atom deleteWindow = 0;
    int completionType = -1; // the ShmCompletion event's type, -1 without shared memory
    bool quit = false;       // q, Escape or the close of its own window

    // The image that frames are converted into, its pixel layout prepared for converting, and
    // per block of it whether it is black: what the next conversion may leave alone.
    SharedImage image;
    Converter converter;
    unsigned char* blackBlocks = nullptr; // BlocksPerRow(frameWidth) x frameHeight, or null
    // What the image holds of the engine's tiles: every tile it calls unlit is black in the
    // image, and its blocks are flagged black. A frame is brought up to date and sent in the
    // runs of tiles lit in it or in this record.
    ShownFrame shown = {nullptr, 0, 0, false, nullptr};
    // The image must be sent again as it is: the window was exposed, or the show started afresh.
    bool repaint = false;
    // Only what changed is converted and sent; the whole image is sent now and then all the
    // same, in case something else drew on the window (the daemon's window is not only ours).
    int64_t nextWholePut = 0;

    // The size the show was started at, and the size the window was last seen to have.
    int showWidth = 0;
    int showHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    // The engine's frame: the show's size divided by the scale, at least 1 on each side.
    int frameWidth = 0;
    int frameHeight = 0;

    x11::Schedule schedule;
    bool frameReady = false; // composed, not sent yet

    Counts total;
    Counts recent; // for the --fps overlay, started again every second
    char overlay[96] = "";
};
