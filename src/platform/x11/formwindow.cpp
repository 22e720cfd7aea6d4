// A form's window on an X server, on the driver's own connection and the drivers' loop. The saver's
// is one window over the whole root (every monitor), past the window manager, raised again whenever
// something comes above it, with the keyboard and the pointer grabbed so that every release reaches
// it, and a held key repeating presses alone; any other is the window manager's, as a toolkit's is.
#include <xcb/xcb.h>
// The XKB header names a field "explicit", a keyword of C++; clang 19 warns of the cure.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
// The rename must end straight after the header, because FormWindow's constructor below needs the
// real keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/beforewait.h"
#include "platform/forms.h"
#include "platform/freed.h"
#include "platform/internal.h"
#include "platform/native/display.h"
#include "platform/native/driver.h"
#include "platform/native/loop.h"
#include "platform/x11/connection.h"
#include "platform/x11/present.h"

namespace platform::x11 {

namespace {

// The keys a form is told of, by the symbol the keyboard's first level gives: the classic desktop's
// virtual-key codes.
int KeyCode(xcb_keysym_t sym) {
    // Small letters fold to capitals, so the A key, whose symbol is 'a' (97), is told as 65
    // whether or not Shift is down.
    if (sym >= 'a' && sym <= 'z') return int(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return int(sym);
    // The symbols run without a gap: 0xFFBE gives 112, and 0xFFD5, 23 further on, gives 135.
    if (sym >= 0xFFBE && sym <= 0xFFD5) return 112 + int(sym - 0xFFBE);   // F1 to F24
    switch (sym) {
    case 0xFF08: return 8;                  // BackSpace
    case 0xFF09: return 9;                  // Tab
    case 0xFF0D: case 0xFF8D: return 13;    // Return, KP_Enter
    case 0xFFE1: case 0xFFE2: return 16;    // Shift
    case 0xFFE3: case 0xFFE4: return 17;    // Control
    case 0xFFE9: case 0xFFEA: return 18;    // Alt
    case 0xFF1B: return 27;                 // Escape
    case ' ': return 32;
    case 0xFF55: return 33;                 // Prior
    case 0xFF56: return 34;                 // Next
    case 0xFF57: return 35;                 // End
    case 0xFF50: return 36;                 // Home
    case 0xFF51: return 37;                 // Left
    case 0xFF52: return 38;                 // Up
    case 0xFF53: return 39;                 // Right
    case 0xFF54: return 40;                 // Down
    case 0xFF63: return 45;                 // Insert
    case 0xFFFF: return 46;                 // Delete
    // Keys without a code give 0, as does the 0 that Keymap::Of returns for a key it cannot find;
    // Handle still passes such presses on.
    default: return 0;
    }
}

// X reports the modifiers as they were just before the event, so the press of Shift itself comes
// without the Shift bit and its release comes with it. Lock bits are dropped.
int ShiftState(uint16_t state) {
    return (state & XCB_MOD_MASK_SHIFT ? vbShiftMask : 0) | (state & XCB_MOD_MASK_CONTROL ? vbCtrlMask : 0) |
           (state & XCB_MOD_MASK_1 ? vbAltMask : 0);
}

// Any button past the third, such as the wheel's, gives 0, and its release is still reported with
// that 0.
int ButtonCode(xcb_button_t button) {
    switch (button) {
    case 1: return vbLeftButton;
    case 2: return vbMiddleButton;
    case 3: return vbRightButton;
    default: return 0;
    }
}

// The bits combine: with the first and third buttons held, the result is vbLeftButton |
// vbRightButton.
int ButtonState(uint16_t state) {
    return (state & XCB_BUTTON_MASK_1 ? vbLeftButton : 0) | (state & XCB_BUTTON_MASK_2 ? vbMiddleButton : 0) |
           (state & XCB_BUTTON_MASK_3 ? vbRightButton : 0);
}

// The keyboard's symbols, read once: a key's first-level symbol names it.
struct Keymap {
    xcb_keycode_t first = 0;
    int perKey = 0;
    // One flat run of perKey symbols for each keycode from first upward. It stays empty when the
    // server gives no answer, and every lookup then yields 0.
    std::vector<xcb_keysym_t> syms;

    void Read(xcb_connection_t* c) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        first = setup->min_keycode;
        // The protocol keeps keycodes within 8 to 255, so the count is at most 248 and fits the
        // byte the request takes.
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        const auto reply =
            Take(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
        if (!reply) return;
        perKey = reply->keysyms_per_keycode;
        const xcb_keysym_t* all = xcb_get_keyboard_mapping_keysyms(reply.get());
        syms.assign(all, all + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    }
    xcb_keysym_t Of(xcb_keycode_t key) const {
        // With first 8 and perKey 7, key 38 is found at 30 * 7 = 210. A key below first wraps to a
        // huge index, which is why the next line tests the key as well as the index.
        const std::size_t at = std::size_t(key - first) * std::size_t(perKey);
        return key >= first && at < syms.size() ? syms[at] : 0;
    }
};

// The server repeats a held key as release and press pairs; asked so, it repeats presses alone.
void AskPressesAloneOnRepeat(xcb_connection_t* c) {
    // The server takes no other XKB request from a client that has not sent this one first. The
    // reply is dropped: without the extension, held keys just go on repeating as pairs.
    Take(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                     nullptr));
    // Passed both as the flags to change and as their new values, so the other flags keep theirs.
    // The setting belongs to this connection and touches no other client.
    const uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    Take(xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0), nullptr));
}

// The design's pointer image as a cursor: its opaque pixels shown, light ones white, dark ones black.
xcb_cursor_t CursorOf(xcb_connection_t* c, xcb_window_t window, const PointerImage& image) {
    // X refuses a pixmap without area. An empty image thus becomes a single pixel that the mask
    // leaves out, which is an invisible pointer.
    const auto w = uint16_t(std::max(image.Width, 1)), h = uint16_t(std::max(image.Height, 1));
    // Two one-bit pixmaps: the mask says which pixels show, the source which of the two colours
    // each takes.
    const xcb_pixmap_t source = xcb_generate_id(c), mask = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, source, window, w, h);
    xcb_create_pixmap(c, 1, mask, window, w, h);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t zero = 0, one = 1;
    // A graphics context serves any drawable of the same root and depth, so the one made on the
    // source also draws on the mask.
    xcb_create_gc(c, gc, source, XCB_GC_FOREGROUND, &zero);
    const xcb_rectangle_t all{0, 0, w, h};
    // A new pixmap's contents are undefined, so both are cleared before any points are set.
    xcb_poly_fill_rectangle(c, source, gc, 1, &all);
    xcb_poly_fill_rectangle(c, mask, gc, 1, &all);
    std::vector<xcb_point_t> shown, light;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const Colour p = image.Pixels[std::size_t(y * image.Width + x)];
            if (p == TransparentPixel) continue;
            shown.push_back({int16_t(x), int16_t(y)});
            // The three channels are summed and split at 384, three times 128: a grey of 128 sums
            // to 384 and is light, one of 127 sums to 381 and is dark.
            if ((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF) >= 384) light.push_back(shown.back());
        }
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &one);
    xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, mask, gc, uint32_t(shown.size()), shown.data());
    xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, source, gc, uint32_t(light.size()), light.data());
    const xcb_cursor_t cursor = xcb_generate_id(c);
    // Set source bits take the first colour, white, and clear ones the second, black. The hot spot
    // is the top left corner.
    xcb_create_cursor(c, cursor, source, mask, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0);
    // The server needs neither the context nor the pixmaps once the cursor exists.
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, source);
    xcb_free_pixmap(c, mask);
    return cursor;
}

// Filled by Usable, before a window's Handle looks keys up in it.
Keymap keymap;

// Makes the atom if the server has none of that name. Each call waits for a reply, so the
// constructor keeps the two that Handle compares against.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const auto reply = Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

class FormWindow : public native::Window, public PresentsBeforeWait, public Listener {
public:
    // Creates the window but does not map it: Prepare must then supply the presenter, and Show
    // puts it on the screen. The design, events and drawing are held by reference and must outlive
    // this object.
    explicit FormWindow(const native::WindowParts& parts)
        : design(parts.design), events(parts.events), drawing(parts.drawing), place(parts.client) {
        window = xcb_generate_id(c);
        const uint32_t mask = XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
        // The values must follow the order of their mask bits, lowest first. A saver's true
        // becomes 1, which keeps the window manager from handling the window.
        const uint32_t values[] = {design.ScreenSaver,
                                   XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                                       XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                       XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                       XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(place.x), int16_t(place.y),
                          uint16_t(std::max(place.w, 1)), uint16_t(std::max(place.h, 1)), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(design.Caption.size()), design.Caption.data());
        // The title is set twice: window managers that know the newer property read it as UTF-8,
        // older ones read WM_NAME.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 8,
                            uint32_t(design.Caption.size()), design.Caption.data());
        // The close box asks the form, which may refuse.
        protocols = Atom(c, "WM_PROTOCOLS"), deleteWindow = Atom(c, "WM_DELETE_WINDOW");
        // No manager looks after the saver's window, so only an ordinary form offers to be asked.
        if (!design.ScreenSaver)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        if (design.MousePointer == vbCustom) {
            const xcb_cursor_t cursor = CursorOf(c, window, design.MouseIcon);
            xcb_change_window_attributes(c, window, XCB_CW_CURSOR, &cursor);
            // The window holds its own reference, so the cursor lasts as long as the window uses
            // it.
            xcb_free_cursor(c, cursor);
        }
    }

    ~FormWindow() override {
        // Released by hand so that its graphics contexts go before the window; as a member it
        // would outlive this body.
        presenter.reset();
        xcb_destroy_window(c, window);
        xcb_flush(c);
    }

    std::uintptr_t Id() const override { return window; }
    Rect Outer() const override { return place; }
    void Place(const Rect& outer) override { Configure(outer); }
    // What is not to change is filled in from place: sizing alone to 300 by 200 at (10, 20)
    // configures {10, 20, 300, 200}.
    void SetPos(int x, int y, int cx, int cy, bool moves, bool sizes) override {
        Configure({moves ? x : place.x, moves ? y : place.y, sizes ? cx : place.w, sizes ? cy : place.h});
    }
    native::Size Client() const override { return {place.w, place.h}; }
    uint32_t BackColour() const override { return design.BackColor.value_or(vbBlack); }

    // Must run before the first present, since PresentNow uses the presenter without testing it.
    void Prepare() override {
        presenter = xcb::Presenter::For(c, window);
        if (!presenter) {
            std::fprintf(stderr, "%s: the display's pixels are not 32-bit true colour: the saver cannot draw\n",
                         internal::Program().name.c_str());
            End(1);
        }
    }

    void Show(std::span<native::Child* const>) override {
        if (shown) return;
        shown = true;
        // Mapped before the grab, because X refuses a grab for a window that is not viewable.
        xcb_map_window(c, window);
        if (design.ScreenSaver) Grab();
        PresentBeforeWait();
    }
    void Hide() override {
        if (!shown) return;
        shown = false;
        // Letting go of a grab that is not held does nothing, so ordinary forms take this path
        // too.
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_unmap_window(c, window);
        xcb_flush(c);
    }
    bool Visible() const override { return shown; }
    void StayOnTop() override {
        Raise();
        if (shown && design.ScreenSaver) Grab();
    }
    void PresentSoon() override { PresentBeforeWait(); }

    void Handle(const xcb_generic_event_t& generic) override {
        const xcb_generic_event_t* event = &generic;
        // The top bit marks events sent by a client rather than made by the server. Close requests
        // arrive that way, so it is masked off.
        switch (event->response_type & 0x7F) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            // Presses and releases share one layout, so one cast serves both.
            const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
            return events.Key((event->response_type & 0x7F) == XCB_KEY_PRESS, KeyCode(keymap.Of(e->detail)),
                              ShiftState(e->state));
        }
        case XCB_BUTTON_RELEASE: {
            const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(event);
            return events.MouseUp(ButtonCode(e->detail), ShiftState(e->state), e->event_x, e->event_y);
        }
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            return events.MouseMove(ButtonState(e->state), ShiftState(e->state), e->event_x, e->event_y);
        }
        case XCB_CONFIGURE_NOTIFY: {
            // A managed window is sized by its manager and its user.
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // Configure has already stored and reported a size the program asked for, so its echo
            // matches place and stops here, as does a plain move. Only a size set from outside
            // goes on.
            if (e->window != window || (e->width == place.w && e->height == place.h)) return;
            place.w = e->width, place.h = e->height;
            return events.Resized({place.w, place.h});
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (e->window == window && e->type == protocols && e->data.data32[0] == deleteWindow) events.CloseAsked();
            return;
        }
        case XCB_EXPOSE:
            if (reinterpret_cast<const xcb_expose_event_t*>(event)->window != window) return;
            // What the window showed is gone: it is drawn whole.
            drawing.Invalidate();
            return PresentBeforeWait();
        case XCB_VISIBILITY_NOTIFY:
            // Partly covered counts as well as wholly covered. Once raised clear, the window is
            // told it is unobscured, which ends the exchange.
            if (design.ScreenSaver &&
                reinterpret_cast<const xcb_visibility_notify_event_t*>(event)->state != XCB_VISIBILITY_UNOBSCURED) {
                Raise();
                if (!grabbed) Grab();
            }
            return;
        default: return;
        }
    }

protected:
    void PresentNow() override {
        if (!shown || !drawing.Pending()) return;
        // A grab another client held at the start is asked for again, a frame at a time, until it is ours.
        if (design.ScreenSaver && !grabbed) Grab();
        presenter->PresentChange(drawing);
    }

private:
    // Stores the new place before reporting it, so a handler of Resized that asks for the size
    // gets the new one. A move alone is not reported.
    void Configure(const Rect& outer) {
        const bool sized = outer.w != place.w || outer.h != place.h;
        place = outer;
        // Positions are cut to 16 bits with their sign kept, so -5 is sent as 0xFFFFFFFB. A width
        // or height of 0 is sent as 1, which X requires, while place keeps the 0.
        const uint32_t values[] = {uint32_t(int16_t(place.x)), uint32_t(int16_t(place.y)), uint32_t(std::max(place.w, 1)),
                                   uint32_t(std::max(place.h, 1))};
        xcb_configure_window(c, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        if (sized) events.Resized({place.w, place.h});
    }

    void Raise() {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }

    // Waits for two replies. Asking again for a grab already held just renews it, so callers need
    // not check first. The pointer is confined to the window and keeps the window's own cursor.
    void Grab() {
        const auto keyboard = Take(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
        const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
        const auto pointer = Take(xcb_grab_pointer_reply(
            c, xcb_grab_pointer(c, 1, window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, window, XCB_NONE,
                                XCB_CURRENT_TIME),
            nullptr));
        // Both must succeed: with the keyboard won and the pointer held elsewhere this is false,
        // and both are asked for again. A missing reply counts as a failure.
        grabbed = keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS && pointer &&
                  pointer->status == XCB_GRAB_STATUS_SUCCESS;
    }

    // Declared ahead of the other members, so the connection and screen are ready when the
    // constructor's body runs. The connection is shared and is not closed here.
    xcb_connection_t* const c = Connect();
    xcb_screen_t* const screen = Screen();
    const FormDesign& design;
    native::WindowEvents& events;
    RetainedDrawing& drawing;
    // The position is the one last asked for; the size also follows what the server reports.
    Rect place;
    xcb_window_t window = 0;
    xcb_atom_t protocols = XCB_ATOM_NONE, deleteWindow = XCB_ATOM_NONE;
    bool shown = false;
    bool grabbed = false;
    std::unique_ptr<xcb::Presenter> presenter;
};

// Also prepares the connection: the repeat setting and the key table must be in place before a
// window receives keys. Another display is turned down before any connection is tried.
bool Usable() {
    if (display::Current() != display::Display::X11) return false;
    // Where it cannot be opened, the toolkit then says what is wrong with DISPLAY.
    xcb_connection_t* c = Connect();
    if (!c) return false;
    AskPressesAloneOnRepeat(c);
    keymap.Read(c);
    return true;
}

std::unique_ptr<native::Window> MakeWindow(const native::WindowParts& parts) {
    return std::make_unique<FormWindow>(parts);
}

// X11 keeps every monitor in one root window.
std::optional<Rect> Field() {
    const xcb_screen_t* screen = Screen();
    if (!screen) return std::nullopt;
    // Two monitors of 1920 by 1080 side by side give one field of 3840 by 1080.
    return Rect{0, 0, screen->width_in_pixels, screen->height_in_pixels};
}

void Run() {
    // The single copy's selection is answered on this loop too.
    if (const int holder = display::SelectionDescriptor(); holder >= 0) loop::Watch(holder, display::AnswerSelectionRequests);
    loop::Run();
}

}  // namespace
}  // namespace platform::x11

namespace platform::native {
// HostWindow compares the chosen driver's address with this object's to make sure it runs on X11,
// so it must remain a single object.
const SaverDriver x11Saver{
    .name = "x11",
    .Usable = x11::Usable,
    .MakeWindow = x11::MakeWindow,
    .Field = x11::Field,
    .MakeTimer = loop::MakeTimer,
    .Run = x11::Run,
};
}  // namespace platform::native
