/* A window that shows an idle inhibitor, as a playing video does: a grey toplevel with a
 * zwp_idle_inhibitor_v1 on its surface. It says "ok" once the window is mapped with its inhibitor,
 * and lives until its input closes. */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

/* Side of the square window in pixels, shared by the buffer and its damage rectangle so that the
   two always agree. */
enum { SIDE = 64 };

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct zwp_idle_inhibit_manager_v1* inhibit_manager;
static struct wl_surface* surface;
static struct wl_buffer* buffer;
/* Set by the first xdg_surface configure, once the buffer is attached and committed; main
   dispatches events until then. */
static int configured;

/* The pong must carry the ping's own serial, or the compositor may take the client for hung. */
static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) { (void)data, xdg_wm_base_pong(base, serial); }
static const struct xdg_wm_base_listener wm_base_listener = {ping};

/* Runs once for each global announced and binds the four of use by interface name, at version 1.
   Other globals are passed over, and one that never comes leaves its pointer null, which main
   checks after the roundtrip. */
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
        /* Added right after the bind, so the listener is in place before a ping can be dispatched. */
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    } else if (strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        inhibit_manager = wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) { (void)data, (void)registry, (void)name; }
static const struct wl_registry_listener registry_listener = {global, global_remove};

/* Each configure is answered with the same buffer: its size is the client's to choose. */
static void surface_configure(void* data, struct xdg_surface* xdg, uint32_t serial) {
    (void)data;
    /* The ack has to precede the commit below, as xdg-shell ties the acknowledged configure to the
       next commit. */
    xdg_surface_ack_configure(xdg, serial);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, SIDE, SIDE);
    /* The first of these commits is the one that maps the window, as it is the first to carry a
       buffer. */
    wl_surface_commit(surface);
    configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h, struct wl_array* states) {
    (void)data, (void)t, (void)w, (void)h, (void)states;
}
static void toplevel_close(void* data, struct xdg_toplevel* t) { (void)data, (void)t; }
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close};

static struct wl_buffer* grey_buffer(void) {
    /* Four bytes a pixel: 64 * 4 = 256 bytes a row, and 256 * 64 = 16384 bytes in all. */
    const int stride = SIDE * 4, size = stride * SIDE;
    int fd = memfd_create("wlinhibit", MFD_CLOEXEC);
    /* A new memfd is empty; without the ftruncate, writing through the mapping would raise SIGBUS. */
    if (fd < 0 || ftruncate(fd, size) != 0) return NULL;
    void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return NULL;
    /* Equal bytes give equal red, green and blue, hence grey; XRGB8888 ignores the fourth byte. */
    memset(pixels, 0x80, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer* made = wl_shm_pool_create_buffer(pool, 0, SIDE, SIDE, stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive on the compositor's side, and libwayland has
       duplicated the descriptor for sending, so both handles can go now. */
    wl_shm_pool_destroy(pool);
    close(fd);
    return made;
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) return fprintf(stderr, "wlinhibit: no compositor\n"), 1;
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, NULL);
    /* When this returns, global() has run for every global that existed at connection. */
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base || !inhibit_manager)
        return fprintf(stderr, "wlinhibit: the compositor lacks a global it needs\n"), 1;
    /* Made before the surface's first commit, since surface_configure attaches it. */
    buffer = grey_buffer();
    if (!buffer) return perror("wlinhibit: buffer"), 1;
    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg, &surface_listener, NULL);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_title(toplevel, "wlinhibit");
    zwp_idle_inhibit_manager_v1_create_inhibitor(inhibit_manager, surface);
    /* A commit without a buffer, as xdg-shell requires first: the compositor answers it with the
       configure that the loop below waits for. */
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(display) < 0) return 1;
    /* Sends the commit queued by surface_configure and waits until the compositor has processed
       it, so "ok" is not said too early. */
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("ok\n");
    /* Into a pipe stdout is fully buffered, and the reader would otherwise wait for the line while
       this process sleeps in poll. */
    fflush(stdout);
    /* Pings answered until the input closes. */
    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        /* Pongs queued during dispatch leave only on a flush; poll would otherwise sleep with them
           unsent. */
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) return 1;
        /* Bytes on the input are discarded; only end of file or a read error ends the loop, with
           exit code 0. */
        if (fds[1].revents) {
            char ignored[64];
            if (read(STDIN_FILENO, ignored, sizeof ignored) <= 0) break;
        }
        if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) < 0) return 1;
        if (fds[0].revents & (POLLHUP | POLLERR)) return 1;
    }
    wl_display_disconnect(display);
    return 0;
}
