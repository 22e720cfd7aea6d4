// The globals a saver uses, its outputs with their logical places, and its seat: keys, moves and
// buttons as the compositor reports them.
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/wayland/saverstate.h"

namespace platform::wayland {

namespace {

// The pong must carry the ping's own serial; a client that does not answer may be treated as hung.
void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener{OnPing};

// Outputs: the logical place from xdg-output, else the position and mode of the output itself.
void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                int32_t) {
    auto* o = static_cast<Output*>(data);
    // Kept as pending until a done event, since an output's place and size come in separate
    // events. With an output manager bound, these values are left to xdg-output.
    if (!o->owner->outputManager) o->pending.x = x, o->pending.y = y;
}
void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    auto* o = static_cast<Output*>(data);
    // An output may list modes it is not using; only the one flagged current gives the size.
    if (!o->owner->outputManager && (flags & WL_OUTPUT_MODE_CURRENT)) o->pending.w = width, o->pending.h = height;
}
void OnOutputDone(void* data, wl_output*) {
    auto* o = static_cast<Output*>(data);
    o->owner->OutputKnown(*o);
}
void OnScale(void* data, wl_output*, int32_t factor) {
    // A factor of 0 or below becomes 1, and one above MostScale is cut to it.
    static_cast<Output*>(data)->pendingScale = std::clamp(factor, 1, MostScale);
}
// These four handlers cover wl_output up to version 3, the most that OnGlobal binds. Binding a
// higher version would bring events that have no handler here.
const wl_output_listener outputListener{OnGeometry, OnMode, OnOutputDone, OnScale};

void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->pending.x = x, o->pending.y = y;
}
void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->pending.w = width, o->pending.h = height;
}
void OnXdgOutputDone(void* data, zxdg_output_v1*) {
    // From version 3 on the output's own done ends each change; before that, this one does.
    auto* o = static_cast<Output*>(data);
    if (zxdg_output_v1_get_version(o->xdg) < 3) o->owner->OutputKnown(*o);
}
void OnName(void*, zxdg_output_v1*, const char*) {}
void OnDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdgOutputListener{OnLogicalPosition, OnLogicalSize, OnXdgOutputDone, OnName,
                                                OnDescription};

// Keys: the compositor repeats nothing, and the keymap is not needed to know a release.
void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
    // Remembered so that OnKeysAnswer can tell whether another of our surfaces has the keys by the
    // time the sync is answered.
    static_cast<SaverWindow::State*>(data)->keysOn = surface;
}
// Answered after everything the compositor sent before it: a move of the keys between our own
// surfaces, as when an output comes, has entered the other by then.
void OnKeysAnswer(void* data, wl_callback* callback, uint32_t) {
    auto* w = static_cast<SaverWindow::State*>(data);
    wl_callback_destroy(callback);
    w->keysAsked = nullptr;
    // Keys are lost only if no surface has them now and the keyboard still exists; a keyboard that
    // went away with its seat capability is not a loss.
    if (!w->keysOn && w->keyboard && w->handlers.keysLost) w->handlers.keysLost();
}
const wl_callback_listener keysAnswerListener{OnKeysAnswer};
void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
    auto* w = static_cast<SaverWindow::State*>(data);
    w->keysOn = nullptr;
    // One sync at a time: a further leave while an answer is on its way sends no second request,
    // and OnKeysAnswer clears the field so that the next leave can ask again.
    if (w->keysAsked) return;
    w->keysAsked = wl_display_sync(w->display);
    wl_callback_add_listener(w->keysAsked, &keysAnswerListener, w);
}
void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto* w = static_cast<SaverWindow::State*>(data);
    // Presses are passed over; the handler hears of releases alone, and is not told which key it
    // was.
    if (state == WL_KEYBOARD_KEY_STATE_RELEASED && w->handlers.keyUp) w->handlers.keyUp();
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener{OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers, OnRepeatInfo};

// Finds which output's window a surface belongs to, or null when no output shows it. The pointer
// returned is not owned: the output's shown member keeps the object alive.
Shown* ShownOf(SaverWindow::State* w, wl_surface* surface) {
    for (Output& o : w->outputs)
        if (o.shown && o.shown->surface == surface) return o.shown.get();
    return nullptr;
}

void OnPointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
    auto* w = static_cast<SaverWindow::State*>(data);
    // Motion events carry no surface, so the one entered is kept here for OnMotion. It must be
    // cleared before its Shown is destroyed.
    w->under = ShownOf(w, surface);
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);   // no pointer over the saver
}
void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) { static_cast<SaverWindow::State*>(data)->under = nullptr; }
void OnMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* w = static_cast<SaverWindow::State*>(data);
    if (!w->under || !w->handlers.mouseMove) return;
    const Rect part = w->PartOf(*w->under);
    const double scale = w->under->Scale();
    // Surface coordinates become pixels of the whole drawing: scaled, cut to whole numbers, then
    // moved by the part's corner. At scale 1.5, with a part starting at 1920, an x of 100.5 gives
    // 150.75, cut to 150, and so 2070.
    w->handlers.mouseMove(part.x + int(wl_fixed_to_double(x) * scale), part.y + int(wl_fixed_to_double(y) * scale));
}
void OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto* w = static_cast<SaverWindow::State*>(data);
    // Any button counts, and only its release, as with the keys.
    if (state == WL_POINTER_BUTTON_STATE_RELEASED && w->handlers.mouseUp) w->handlers.mouseUp();
}
void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, uint32_t) {}
void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener pointerListener{OnPointerEnter, OnPointerLeave, OnMotion,     OnButton,
                                          OnAxis,         OnFrame,        OnAxisSource, OnAxisStop,
                                          OnAxisDiscrete};

// A headless seat gains and loses its devices as virtual ones come and go.
void OnCapabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto* w = static_cast<SaverWindow::State*>(data);
    // The event gives the seat's whole set of devices each time, so it is compared with what is
    // already held: a device is made when its bit appears, destroyed when the bit goes, and
    // otherwise left alone.
    const bool keys = caps & WL_SEAT_CAPABILITY_KEYBOARD, pointing = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keys && !w->keyboard) {
        w->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(w->keyboard, &keyboardListener, w);
    } else if (!keys && w->keyboard) {
        // No keys to lose: a headless seat whose virtual keyboard went.
        wl_keyboard_destroy(w->keyboard);
        // With keyboard null, a sync answer still on its way finds no keys to report as lost.
        w->keyboard = nullptr, w->keysOn = nullptr;
    }
    if (pointing && !w->pointer) {
        w->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w->pointer, &pointerListener, w);
    } else if (!pointing && w->pointer) {
        wl_pointer_destroy(w->pointer);
        // No leave event will come from a destroyed pointer, so the surface under it is forgotten
        // here.
        w->pointer = nullptr, w->under = nullptr;
    }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{OnCapabilities, OnSeatName};

// Binds at the lower of the two versions: offered 9 and wanted 5 gives 5, offered 3 gives 3.
// Asking for more than is offered is a protocol error, and more than is wanted could bring events
// the listeners have no handler for.
template <class T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void AddOutput(SaverWindow::State* w, uint32_t name, wl_output* output) {
    // The listeners are given this element's address, so it must not move while other outputs are
    // added or erased.
    Output& o = w->outputs.emplace_back(Output{.owner = w, .name = name, .output = output});
    wl_output_add_listener(output, &outputListener, &o);
    // Without a manager yet, xdg stays null, and OnGlobal fills it in if the manager is announced
    // later.
    if (w->outputManager) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(w->outputManager, output);
        zxdg_output_v1_add_listener(o.xdg, &xdgOutputListener, &o);
    }
}

// Runs for each global the compositor announces, in whatever order they come, so no branch may
// count on another having run. Interfaces that match no branch are left unbound.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* w = static_cast<SaverWindow::State*>(data);
    const std::string_view i = interface;
    if (i == wl_compositor_interface.name) w->compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    else if (i == wl_shm_interface.name) w->shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    else if (i == wl_seat_interface.name && !w->seat) {
        // Only the first seat is used. The keyboard and pointer take their version from the seat,
        // so the limit of 5 also keeps their events within the two listeners above.
        w->seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(w->seat, &seatListener, w);
    } else if (i == zxdg_output_manager_v1_interface.name) {
        w->outputManager = Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
        // Outputs announced before it learn their logical place from it too.
        for (Output& o : w->outputs)
            if (!o.xdg) {
                o.xdg = zxdg_output_manager_v1_get_xdg_output(w->outputManager, o.output);
                zxdg_output_v1_add_listener(o.xdg, &xdgOutputListener, &o);
            }
    } else if (i == zwlr_layer_shell_v1_interface.name)
        w->layerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
    else if (i == wp_fractional_scale_manager_v1_interface.name)
        w->fractionalScale = Bind<wp_fractional_scale_manager_v1>(registry, name,
                                                                  &wp_fractional_scale_manager_v1_interface, version, 1);
    else if (i == wp_viewporter_interface.name)
        w->viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    else if (i == xdg_wm_base_interface.name) {
        w->wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(w->wmBase, &wmBaseListener, w);
    } else if (i == wl_output_interface.name)
        AddOutput(w, name, Bind<wl_output>(registry, name, &wl_output_interface, version, 3));
}

void OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto* w = static_cast<SaverWindow::State*>(data);
    const auto o = std::find_if(w->outputs.begin(), w->outputs.end(), [&](const Output& o) { return o.name == name; });
    // A removal names its global by number alone, whatever its kind, so a number that is no
    // output's is passed over.
    if (o == w->outputs.end()) return;
    // The pointer's target is dropped before its object is destroyed, or the next motion would
    // read freed memory.
    if (o->shown && w->under == o->shown.get()) w->under = nullptr;
    // The window on the output goes first, then the xdg object, then the output they were made
    // for.
    o->shown.reset();
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    wl_output_destroy(o->output);
    w->outputs.erase(o);
    // Comes after the erase, so that the output that went no longer counts.
    w->UpdateBounds();
}
const wl_registry_listener registryListener{OnGlobal, OnGlobalRemove};

}  // namespace

// Only registers the handlers; they run when the display's events are dispatched. The state must
// outlive the registry, since each handler gets it as a bare pointer.
void Listen(wl_registry* registry, SaverWindow::State* state) { wl_registry_add_listener(registry, &registryListener, state); }

}  // namespace platform::wayland
