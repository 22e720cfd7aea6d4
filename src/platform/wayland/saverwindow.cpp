#include "platform/wayland/saverwindow.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <vector>

#include "platform/internal.h"
#include "platform/program.h"
#include "platform/wayland/layout.h"
// The layer shell names an argument "namespace", a keyword of C++.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::wayland {

namespace {

// The socket WAYLAND_DISPLAY names: a path of its own, or a name under XDG_RUNTIME_DIR.
std::optional<std::string> SocketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return std::nullopt;
    if (name[0] == '/') return std::string(name);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    return std::string(runtime) + "/" + name;
}

[[noreturn]] void Lost() {
    std::fprintf(stderr, "%s: lost the connection to the display\n", internal::Program().name.c_str());
    std::fflush(stderr);
    End(1);
    std::_Exit(1);
}

// The unused byte opaque: a compositor's screenshot may take it for alpha.
uint32_t Pixel(COLORREF c) { return Surface::FromColour(c); }

// Each surface keeps this many buffers at most: the compositor may hold two while a third is drawn.
constexpr int MostBuffers = 4;

}  // namespace

bool Reachable() {
    if (const char* socket = std::getenv("WAYLAND_SOCKET"); socket && *socket) return true;
    const std::optional<std::string> path = SocketPath();
    if (!path || path->size() >= sizeof(sockaddr_un::sun_path)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reached;
}

std::string SocketIdentity() {
    const std::optional<std::string> path = SocketPath();
    struct stat s {};
    if (!path || stat(path->c_str(), &s) != 0) return {};
    return "wayland:" + std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino);
}

struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
};

struct Output;

struct Shown {
    SaverWindow::State* owner;
    Output* output;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    int width = 0, height = 0;   // as configured; 0 until then
    int pendingWidth = 0, pendingHeight = 0;
    bool configured = false;
    std::vector<Buffer> buffers;
    Repairs repairs{MostBuffers};
    std::vector<Rect> damage;

    ~Shown();
    void DropBuffers();
    Buffer& Make(int index);
};

struct Output {
    SaverWindow::State* owner;
    uint32_t name;
    wl_output* output;
    zxdg_output_v1* xdg = nullptr;
    Rect logical{0, 0, 0, 0}, pending{0, 0, 0, 0};
    bool known = false;
    std::unique_ptr<Shown> shown;
};

struct SaverWindow::State {
    SaverWindow::Handlers handlers;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    xdg_wm_base* wmBase = nullptr;
    std::list<Output> outputs;
    bool started = false;   // surfaces are made from here on
    Rect bounds{0, 0, 0, 0};
    Shown* under = nullptr;   // the surface the pointer is over
    RetainedDrawing* drawing = nullptr;
    bool whole = false;   // a surface is new: every surface shows the drawing whole
    QSocketNotifier* notifier = nullptr;
    QMetaObject::Connection beforeWait;
    std::vector<Rect> merged;

    void OutputKnown(Output& o);
    void MakeSurface(Output& o);
    void UpdateBounds();
    void Present();
    void Draw(Shown& s, const RetainedDrawing::Change& change, const Surface* pixels);
    void Read();
};

namespace {

// wl_buffer: released by the compositor, so it may be written again.
void OnRelease(void* data, wl_buffer* buffer) {
    auto* s = static_cast<Shown*>(data);
    for (std::size_t i = 0; i < s->buffers.size(); ++i)
        if (s->buffers[i].buffer == buffer) s->repairs.Released(int(i));
    // A frame that waited for a buffer goes now.
    if (s->owner->drawing) s->owner->Present();
}
const wl_buffer_listener bufferListener{OnRelease};

void Configured(Shown& s, uint32_t width, uint32_t height) {
    // A size of 0 leaves it to the client: the output's own.
    const int w = width ? int(width) : s.output->logical.w, h = height ? int(height) : s.output->logical.h;
    if (w != s.width || h != s.height) s.DropBuffers();
    s.width = w, s.height = h;
    s.configured = true;
    s.owner->whole = true;
    if (s.owner->drawing) s.owner->Present();
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Configured(*static_cast<Shown*>(data), width, height);
}
// The output went, or the compositor wants the surface gone: it goes with its output.
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
    auto* s = static_cast<Shown*>(data);
    Output* o = s->output;
    if (s->owner->under == s) s->owner->under = nullptr;
    o->shown.reset();
}
const zwlr_layer_surface_v1_listener layerListener{OnLayerConfigure, OnLayerClosed};

void OnXdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    auto* s = static_cast<Shown*>(data);
    Configured(*s, uint32_t(s->pendingWidth), uint32_t(s->pendingHeight));
}
const xdg_surface_listener xdgSurfaceListener{OnXdgSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* s = static_cast<Shown*>(data);
    s->pendingWidth = width, s->pendingHeight = height;
}
void OnToplevelClose(void*, xdg_toplevel*) {}   // only input ends the saver
const xdg_toplevel_listener toplevelListener{OnToplevelConfigure, OnToplevelClose};

void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener{OnPing};

// Outputs: the logical place from xdg-output, else the position and mode of the output itself.
void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                int32_t) {
    auto* o = static_cast<Output*>(data);
    if (!o->owner->outputManager) o->pending.x = x, o->pending.y = y;
}
void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    auto* o = static_cast<Output*>(data);
    if (!o->owner->outputManager && (flags & WL_OUTPUT_MODE_CURRENT)) o->pending.w = width, o->pending.h = height;
}
void OnOutputDone(void* data, wl_output*) {
    auto* o = static_cast<Output*>(data);
    o->owner->OutputKnown(*o);
}
void OnScale(void*, wl_output*, int32_t) {}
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
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto* w = static_cast<SaverWindow::State*>(data);
    if (state == WL_KEYBOARD_KEY_STATE_RELEASED && w->handlers.keyUp) w->handlers.keyUp();
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener{OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers, OnRepeatInfo};

Shown* ShownOf(SaverWindow::State* w, wl_surface* surface) {
    for (Output& o : w->outputs)
        if (o.shown && o.shown->surface == surface) return o.shown.get();
    return nullptr;
}

void OnPointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
    auto* w = static_cast<SaverWindow::State*>(data);
    w->under = ShownOf(w, surface);
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);   // no pointer over the saver
}
void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) { static_cast<SaverWindow::State*>(data)->under = nullptr; }
void OnMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* w = static_cast<SaverWindow::State*>(data);
    if (!w->under || !w->handlers.mouseMove) return;
    const Rect& place = w->under->output->logical;
    w->handlers.mouseMove(wl_fixed_to_int(x) + place.x - w->bounds.x, wl_fixed_to_int(y) + place.y - w->bounds.y);
}
void OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto* w = static_cast<SaverWindow::State*>(data);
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
    const bool keys = caps & WL_SEAT_CAPABILITY_KEYBOARD, pointing = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keys && !w->keyboard) {
        w->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(w->keyboard, &keyboardListener, w);
    } else if (!keys && w->keyboard) {
        wl_keyboard_destroy(w->keyboard);
        w->keyboard = nullptr;
    }
    if (pointing && !w->pointer) {
        w->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w->pointer, &pointerListener, w);
    } else if (!pointing && w->pointer) {
        wl_pointer_destroy(w->pointer);
        w->pointer = nullptr, w->under = nullptr;
    }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{OnCapabilities, OnSeatName};

template <class T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void AddOutput(SaverWindow::State* w, uint32_t name, wl_output* output) {
    Output& o = w->outputs.emplace_back(Output{.owner = w, .name = name, .output = output});
    wl_output_add_listener(output, &outputListener, &o);
    if (w->outputManager) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(w->outputManager, output);
        zxdg_output_v1_add_listener(o.xdg, &xdgOutputListener, &o);
    }
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* w = static_cast<SaverWindow::State*>(data);
    const std::string_view i = interface;
    if (i == wl_compositor_interface.name) w->compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    else if (i == wl_shm_interface.name) w->shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    else if (i == wl_seat_interface.name && !w->seat) {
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
    else if (i == xdg_wm_base_interface.name) {
        w->wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(w->wmBase, &wmBaseListener, w);
    } else if (i == wl_output_interface.name)
        AddOutput(w, name, Bind<wl_output>(registry, name, &wl_output_interface, version, 3));
}

void OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto* w = static_cast<SaverWindow::State*>(data);
    const auto o = std::find_if(w->outputs.begin(), w->outputs.end(), [&](const Output& o) { return o.name == name; });
    if (o == w->outputs.end()) return;
    if (o->shown && w->under == o->shown.get()) w->under = nullptr;
    o->shown.reset();
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    wl_output_destroy(o->output);
    w->outputs.erase(o);
    w->UpdateBounds();
}
const wl_registry_listener registryListener{OnGlobal, OnGlobalRemove};

}  // namespace

Shown::~Shown() {
    DropBuffers();
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (toplevel) xdg_toplevel_destroy(toplevel);
    if (xdgSurface) xdg_surface_destroy(xdgSurface);
    if (surface) wl_surface_destroy(surface);
}

void Shown::DropBuffers() {
    for (Buffer& b : buffers) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        if (b.pixels) munmap(b.pixels, b.bytes);
    }
    buffers.clear();
    repairs = Repairs(MostBuffers);
}

Buffer& Shown::Make(int index) {
    if (std::size_t(index) < buffers.size()) return buffers[std::size_t(index)];
    Buffer& b = buffers.emplace_back();
    b.bytes = std::size_t(width) * std::size_t(height) * 4;
    const int fd = memfd_create("snowsaver", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(b.bytes)) != 0) Lost();
    void* memory = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) Lost();
    b.pixels = static_cast<uint32_t*>(memory);
    wl_shm_pool* pool = wl_shm_create_pool(owner->shm, fd, int32_t(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b.buffer, &bufferListener, this);
    return b;
}

void SaverWindow::State::OutputKnown(Output& o) {
    if (o.pending.w <= 0 || o.pending.h <= 0) return;
    const bool moved = !o.known || o.pending.x != o.logical.x || o.pending.y != o.logical.y ||
                       o.pending.w != o.logical.w || o.pending.h != o.logical.h;
    o.logical = o.pending, o.known = true;
    if (!moved) return;
    if (started && !o.shown) MakeSurface(o);
    if (started) UpdateBounds();
}

void SaverWindow::State::MakeSurface(Output& o) {
    auto s = std::make_unique<Shown>();
    s->owner = this, s->output = &o;
    s->surface = wl_compositor_create_surface(compositor);
    if (layerShell) {
        s->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, s->surface, o.output,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "snowsaver");
        zwlr_layer_surface_v1_add_listener(s->layer, &layerListener, s.get());
        zwlr_layer_surface_v1_set_anchor(s->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        s->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, s->surface);
        xdg_surface_add_listener(s->xdgSurface, &xdgSurfaceListener, s.get());
        s->toplevel = xdg_surface_get_toplevel(s->xdgSurface);
        xdg_toplevel_add_listener(s->toplevel, &toplevelListener, s.get());
        xdg_toplevel_set_title(s->toplevel, "Screen saver");
        xdg_toplevel_set_app_id(s->toplevel, "snowsaver");
        xdg_toplevel_set_fullscreen(s->toplevel, o.output);
    }
    // Nothing is attached until the compositor has said what size the surface has.
    wl_surface_commit(s->surface);
    o.shown = std::move(s);
}

void SaverWindow::State::UpdateBounds() {
    std::vector<Rect> places;
    for (const Output& o : outputs)
        if (o.known) places.push_back(o.logical);
    const Rect now = Bounds(places);
    if (now.x == bounds.x && now.y == bounds.y && now.w == bounds.w && now.h == bounds.h) return;
    bounds = now;
    whole = true;
    if (handlers.resized) handlers.resized(bounds.w, bounds.h);
}

void SaverWindow::State::Present() {
    RetainedDrawing& d = *drawing;
    if (!whole && !d.Pending()) return;
    // One change for every surface: it waits until each that can show it has a buffer for it.
    for (Output& o : outputs)
        if (o.shown && o.shown->configured && o.shown->repairs.Choose() < 0) return;
    if (whole) d.Invalidate();
    whole = false;
    const RetainedDrawing::Change change = d.TakeChange();
    const Surface* pixels = change.puts.empty() ? nullptr : &d.Pixels();
    merged.clear();
    if (!change.whole) MergeDamage(change.clear, change.boxes, merged);
    if (!change.whole && pixels) merged.insert(merged.end(), change.puts.begin(), change.puts.end());
    for (Output& o : outputs)
        if (o.shown && o.shown->configured) Draw(*o.shown, change, pixels);
}

void SaverWindow::State::Draw(Shown& s, const RetainedDrawing::Change& change, const Surface* pixels) {
    const int index = s.repairs.Choose();
    const int newest = s.repairs.Newest();
    Buffer& b = s.Make(index);
    const Rect part{s.output->logical.x - bounds.x, s.output->logical.y - bounds.y, s.width, s.height};
    auto fill = [&](const Rect& field, uint32_t pixel) {
        const int left = std::max(field.x - part.x, 0), right = std::min(field.x + field.w - part.x, s.width);
        const int top = std::max(field.y - part.y, 0), bottom = std::min(field.y + field.h - part.y, s.height);
        for (int y = top; y < bottom; ++y) std::fill_n(b.pixels + std::size_t(y) * std::size_t(s.width) + left, right - left, pixel);
    };
    // First what this buffer missed of the frames drawn since it was last written.
    if (!change.whole && newest >= 0 && newest != index) {
        const uint32_t* from = s.buffers[std::size_t(newest)].pixels;
        auto copy = [&](const Rect& r) {
            for (int y = r.y; y < r.y + r.h; ++y) {
                const std::size_t at = std::size_t(y) * std::size_t(s.width) + std::size_t(r.x);
                std::copy_n(from + at, r.w, b.pixels + at);
            }
        };
        if (s.repairs.MissesAll(index)) copy({0, 0, s.width, s.height});
        else for (const Rect& r : s.repairs.Missing(index)) copy(r);
    }
    if (change.whole) fill({0, 0, change.width, change.height}, Pixel(change.back));
    for (const Rect& r : change.clear) fill(r, Pixel(change.back));
    for (const ColourRect& f : change.fills) fill(f.rect, Pixel(f.colour));
    if (pixels)
        for (const Rect& r : change.puts) {
            const int left = std::max(r.x, part.x), right = std::min({r.x + r.w, part.x + s.width, pixels->Width()});
            const int top = std::max(r.y, part.y), bottom = std::min({r.y + r.h, part.y + s.height, pixels->Height()});
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    b.pixels[std::size_t(y - part.y) * std::size_t(s.width) + std::size_t(x - part.x)] = pixels->Row(y)[x];
        }
    // A field smaller than the surface, as for an output not yet counted, leaves the rest black.
    if (change.whole) {
        fill({part.x + change.width, part.y, s.width, s.height}, Pixel(0));
        fill({part.x, part.y + change.height, s.width, s.height}, Pixel(0));
    }
    s.damage.clear();
    if (change.whole) s.damage.push_back({0, 0, s.width, s.height});
    else DamageOn(merged, part, s.damage);
    for (const Rect& r : s.damage) wl_surface_damage_buffer(s.surface, r.x, r.y, r.w, r.h);
    s.repairs.Drawn(index, s.damage);
    wl_surface_attach(s.surface, b.buffer, 0, 0);
    wl_surface_commit(s.surface);
}

void SaverWindow::State::Read() {
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0) Lost();
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) Lost();
}

std::unique_ptr<SaverWindow> SaverWindow::Open(Handlers handlers) {
    auto s = std::make_unique<State>();
    s->handlers = std::move(handlers);
    s->display = wl_display_connect(nullptr);
    if (!s->display) {
        std::fprintf(stderr, "%s: cannot open display\n", internal::Program().name.c_str());
        End(1);
        return nullptr;
    }
    s->registry = wl_display_get_registry(s->display);
    wl_registry_add_listener(s->registry, &registryListener, s.get());
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(s->display) < 0 || wl_display_roundtrip(s->display) < 0) Lost();
    if (!s->compositor || !s->shm || (!s->layerShell && !s->wmBase)) {
        std::fprintf(stderr, "%s: the compositor offers no surface a saver can use\n", internal::Program().name.c_str());
        End(1);
        return nullptr;
    }
    s->started = true;
    s->UpdateBounds();
    for (Output& o : s->outputs)
        if (o.known) s->MakeSurface(o);
    State* state = s.get();
    s->notifier = new QSocketNotifier(wl_display_get_fd(s->display), QSocketNotifier::Read);
    QObject::connect(s->notifier, &QSocketNotifier::activated, [state] { state->Read(); });
    s->beforeWait = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [state] {
        if (wl_display_dispatch_pending(state->display) < 0) Lost();
        if (wl_display_flush(state->display) < 0 && errno != EAGAIN) Lost();
    });
    return std::unique_ptr<SaverWindow>(new SaverWindow(std::move(s)));
}

SaverWindow::SaverWindow(std::unique_ptr<State> made) : state(std::move(made)) {}

SaverWindow::~SaverWindow() {
    QObject::disconnect(state->beforeWait);
    delete state->notifier;
    state->outputs.clear();
    wl_display_disconnect(state->display);
}

int SaverWindow::Width() const { return state->bounds.w; }
int SaverWindow::Height() const { return state->bounds.h; }
bool SaverWindow::OnLayerShell() const { return state->layerShell != nullptr; }

void SaverWindow::Present(RetainedDrawing& drawing) {
    state->drawing = &drawing;
    state->Present();
}

}  // namespace platform::wayland
