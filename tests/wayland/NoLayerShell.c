// Preloaded into skyvale-wayland by the tests: the registry's announcement of the layer shell
// never reaches the client, which then sees the compositor that GNOME's is, one with
// xdg-shell alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>
#include <wayland-client-core.h>

struct RegistryListener {
    void (*global)(void* data, struct wl_proxy* registry, uint32_t name, const char* interface,
                   uint32_t version);
    void (*globalRemove)(void* data, struct wl_proxy* registry, uint32_t name);
};

// The client's own listener and data. Only the pointer is kept, so the listener must outlive the
// registry's events; once set, it also marks that a registry has been taken over.
static const struct RegistryListener* g_listener;
static void* g_data;

static void OnGlobal(void* data, struct wl_proxy* registry, uint32_t name, const char* interface,
                     uint32_t version)
{
    (void)data;
    // Events arrive with a null data pointer, because Filtered was registered with one, so the
    // client's saved g_data is passed on instead.
    if (strcmp(interface, "zwlr_layer_shell_v1") != 0) {
        g_listener->global(g_data, registry, name, interface, version);
    }
}

static void OnGlobalRemove(void* data, struct wl_proxy* registry, uint32_t name)
{
    (void)data;
    g_listener->globalRemove(g_data, registry, name);
}

static const struct RegistryListener Filtered = {OnGlobal, OnGlobalRemove};

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data)
{
    int (*add)(struct wl_proxy*, void (**)(void), void*);
    void* next = dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    // ISO C defines no conversion from an object pointer to a function pointer, so the bytes are
    // copied.
    memcpy(&add, &next, sizeof add);
    // Only the first registry is filtered, as there is one saved pair; other proxies keep their
    // own listener.
    if (strcmp(wl_proxy_get_class(proxy), "wl_registry") == 0 && g_listener == 0) {
        g_listener = (const struct RegistryListener*)implementation;
        g_data = data;
        return add(proxy, (void (**)(void)) & Filtered, 0);
    }
    return add(proxy, implementation, data);
}
