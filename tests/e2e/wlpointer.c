/* A pointer for a Wayland seat that has none of its own, through zwlr_virtual_pointer_v1. It lives
 * while its input is open, so that the seat keeps the device, and takes one command a line:
 * "move DX DY", "press", "release"; it answers "ok" once the compositor has handled each. */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

/* Both stay null until the registry listener fills them, during the first roundtrip in main. */
static struct zwlr_virtual_pointer_manager_v1* manager;
static struct wl_seat* seat;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data, (void)version;
    /* Each bind asks for version 1, so a newer compositor is held to the first version's
       behaviour. With several seats the first one announced is kept. */
    if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) { (void)data, (void)registry, (void)name; }
static const struct wl_registry_listener listener = {global, global_remove};

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) return fprintf(stderr, "wlpointer: no compositor\n"), 1;
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    /* Globals are announced as events, so this waits until they have been dispatched to the
       listener; without it manager would still be null below. */
    wl_display_roundtrip(display);
    if (!manager) return fprintf(stderr, "wlpointer: no virtual pointer manager\n"), 1;
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    /* The first "ok" answers no command: it tells the reader that the compositor has handled the
       creation of the device. */
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("ok\n");
    fflush(stdout);
    /* A counter, not a clock: it goes up by one with each event, which keeps the timestamps in
       order. */
    uint32_t time = 1;
    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        int dx, dy;
        /* The distances are relative and sent as 24.8 fixed point, so "move 3 -2" goes out as 768
           and -512. */
        if (sscanf(line, "move %d %d", &dx, &dy) == 2)
            zwlr_virtual_pointer_v1_motion(pointer, time++, wl_fixed_from_int(dx), wl_fixed_from_int(dy));
        else if (strncmp(line, "press", 5) == 0)
            zwlr_virtual_pointer_v1_button(pointer, time++, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        else if (strncmp(line, "release", 7) == 0)
            zwlr_virtual_pointer_v1_button(pointer, time++, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        else
            return fprintf(stderr, "wlpointer: unknown command %s", line), 2;
        /* The frame ends the group of events that belong together, here the single motion or
           button change. */
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) return 1;
        printf("ok\n");
        /* Output to a pipe is buffered in full, so without the flush a reader waiting for "ok"
           would hang. */
        fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    /* Disconnecting does not send what is still queued, so the roundtrip makes sure the destroy
       request arrives first. */
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
