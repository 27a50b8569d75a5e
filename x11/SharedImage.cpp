/*
 * Makes, sends and frees the X image that frames are drawn in. CreateImage tries a System V shared
 * memory segment that the server attaches too, and falls back to ordinary heap memory, so a caller
 * gets an image either way unless memory runs out. PutImage sets putPending with the last shared
 * put, and NoteCompletion clears it when the server's event for that segment arrives; between the
 * two the pixels must stay untouched. DestroyImage has to come before CreateImage is called again
 * on the same SharedImage.
 */
#include "x11/SharedImage.h"

#include <X11/Xutil.h>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// Set by the error handler that stands in while the server is asked to attach a segment.
bool g_attachRefused = false;

extern "C" int NoteAttachError(Display*, XErrorEvent*)
{
    g_attachRefused = true;
    return 0;
}

// The server attaches the segment, or refuses with an error that is this call's to handle.
bool AttachSegment(Display* display, XShmSegmentInfo& segment)
{
    // Errors of earlier requests are delivered here, to the handler still in place, so they are
    // not mistaken for a refused attach.
    XSync(display, False);
    g_attachRefused = false;
    XErrorHandler previous = XSetErrorHandler(NoteAttachError);
    XShmAttach(display, &segment);
    // Errors arrive asynchronously: without this round trip the previous handler would be back
    // before a refusal came in.
    XSync(display, False);
    XSetErrorHandler(previous);
    return !g_attachRefused;
}

// Null with refused false means the failure was on this side, such as no segment to be had; only a
// refusal by the server sets refused.
XImage* CreateSegmentImage(Display* display, Visual* visual, int depth, int width, int height,
                           XShmSegmentInfo& segment, bool& refused)
{
    refused = false;
    std::memset(&segment, 0, sizeof segment);
    XImage* image =
        XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                        static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) {
        return nullptr;
    }
    const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // Marked for removal at once: the segment goes away with the last detach, even after a
    // crash.
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    image->data = segment.shmaddr;
    segment.readOnly = False;
    const bool attached = AttachSegment(display, segment);
    // Comes after the server has answered, since a segment removed earlier might no longer be
    // there for it to attach.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        refused = true;
        shmdt(segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

XImage* CreatePlainImage(Display* display, Visual* visual, int depth, int width, int height)
{
    XImage* image =
        XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return nullptr;
    }
    // Rows are padded to 32 bits: 101 pixels of 16 bits take 202 bytes, so bytes_per_line is 204.
    // The memory comes from malloc because XDestroyImage frees it along with the image.
    image->data = static_cast<char*>(
        std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height)));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

} // namespace

int CompletionEventType(Display* display)
{
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    Bool sharedPixmaps = False;
    if (XQueryExtension(display, "MIT-SHM", &opcode, &eventBase, &errorBase) &&
        XShmQueryVersion(display, &major, &minor, &sharedPixmaps)) {
        return XShmGetEventBase(display) + ShmCompletion;
    }
    return -1;
}

bool CreateImage(Display* display, Visual* visual, int depth, int width, int height,
                 int& completionType, SharedImage& image)
{
    // Overwrites the old fields without freeing anything they point to.
    image = SharedImage();
    if (completionType >= 0) {
        bool refused = false;
        image.image =
            CreateSegmentImage(display, visual, depth, width, height, image.segment, refused);
        // Refused once, refused for good: a later image need not ask again.
        if (refused) {
            completionType = -1;
        }
    }
    // Set before the fallback below, so that it tells which kind of image this is.
    image.shared = image.image != nullptr;
    if (image.image == nullptr) {
        image.image = CreatePlainImage(display, visual, depth, width, height);
    }
    return image.image != nullptr;
}

void DestroyImage(Display* display, SharedImage& image, bool tellServer)
{
    if (image.image == nullptr) {
        return;
    }
    if (image.shared) {
        if (tellServer) {
            XShmDetach(display, &image.segment);
        }
        shmdt(image.segment.shmaddr);
        image.image->data = nullptr;
    }
    // Only this process's memory: no request goes to the server.
    XDestroyImage(image.image);
    // Clears putPending as well, and makes a second call return at once.
    image = SharedImage();
}

void PutImage(Display* display, Drawable drawable, GC gc, SharedImage& image, int x, int y,
              unsigned width, unsigned height, bool last)
{
    if (image.shared) {
        XShmPutImage(display, drawable, gc, image.image, x, y, x, y, width, height,
                     last ? True : False);
        // Once set, this stays set through later puts. A plain put needs no such wait, as
        // XPutImage copies the pixels into its request.
        image.putPending = image.putPending || last;
    } else {
        XPutImage(display, drawable, gc, image.image, x, y, x, y, width, height);
    }
    if (last) {
        XFlush(display);
    }
}

void NoteCompletion(SharedImage& image, const XEvent& event)
{
    const XShmCompletionEvent& done = reinterpret_cast<const XShmCompletionEvent&>(event);
    // A completion of an image replaced since is none of the current one's business.
    if (image.shared && done.shmseg == image.segment.shmseg) {
        image.putPending = false;
    }
}
