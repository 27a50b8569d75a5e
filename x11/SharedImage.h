#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

// The X image that frames are converted into and sent from: in a shared-memory segment where
// the server attaches one (the pixels then never pass through the socket), else a plain image
// in this process's memory, sent with XPutImage.
struct SharedImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment = {};
    bool shared = false;
    // A shared put that the server has not finished reading: the image must not be written.
    bool putPending = false;
};

// The event type of a shared put's completion, or -1 when the server has no MIT-SHM. Asked by
// name first: Xlib's own query prints a warning when the extension is missing.
int CompletionEventType(Display* display);

// Creates a width x height image of the visual and depth, in shared memory when
// completionType is not -1 and the server attaches the segment. A server that refuses it (a
// remote one, or one of another user that may not read it) gets -1 in completionType, so that
// later images go plain at once. False, with no image, when the memory cannot be had.
bool CreateImage(Display* display, Visual* visual, int depth, int width, int height,
                 int& completionType, SharedImage& image);

// Frees the image. With tellServer false no request is sent (the server may not be answering):
// the segment is detached on this side only, and the server drops it with the connection.
void DestroyImage(Display* display, SharedImage& image, bool tellServer);

// Sends a rectangle of the image to the same place of the drawable. The last put of a present
// asks for the shared put's completion (putPending until it comes) and flushes; the others only
// queue their request.
void PutImage(Display* display, Drawable drawable, GC gc, SharedImage& image, int x, int y,
              unsigned width, unsigned height, bool last);

// Notes a completion event of completionType: the image may be written again when it was its.
void NoteCompletion(SharedImage& image, const XEvent& event);
