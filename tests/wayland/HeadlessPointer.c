// Preloaded into a headless sway by the tests: once the compositor's backend has started,
// each headless backend gets a pointer device, so that the seat has a pointer and
// `swaymsg seat seat0 cursor ...` reaches the clients as enter, motion and button events.
// A headless backend without input devices gives the seat none.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdbool.h>

struct wlr_backend;

// What wlroots 0.15 exports for this, declared here as it is called.
enum { HeadlessPointerDevice = 1 }; // WLR_INPUT_DEVICE_POINTER
extern bool wlr_backend_is_headless(struct wlr_backend* backend);
extern bool wlr_backend_is_multi(struct wlr_backend* backend);
extern void* wlr_headless_add_input_device(struct wlr_backend* backend, int type);
extern void wlr_multi_for_each_backend(struct wlr_backend* backend,
                                       void (*callback)(struct wlr_backend* backend, void* data),
                                       void* data);

static struct wlr_backend* g_given[8];
static int g_givenCount;

static void AddPointer(struct wlr_backend* backend, void* data)
{
    (void)data;
    // The multi backend may start its headless one through this same entry: one pointer each.
    for (int i = 0; i < g_givenCount; ++i) {
        if (g_given[i] == backend) {
            return;
        }
    }
    if (wlr_backend_is_headless(backend) && g_givenCount < 8) {
        g_given[g_givenCount++] = backend;
        wlr_headless_add_input_device(backend, HeadlessPointerDevice);
    }
}

bool wlr_backend_start(struct wlr_backend* backend)
{
    bool (*start)(struct wlr_backend*) =
        (bool (*)(struct wlr_backend*))dlsym(RTLD_NEXT, "wlr_backend_start");
    if (start == 0 || !start(backend)) {
        return false;
    }
    if (wlr_backend_is_multi(backend)) {
        wlr_multi_for_each_backend(backend, AddPointer, 0);
    } else {
        AddPointer(backend, 0);
    }
    return true;
}
