#pragma once
// What the saver's surfaces share inside the Wayland backend: the connection's objects, the outputs
// and the surface shown on each. Nothing outside platform/wayland/ includes this.
#include <wayland-client.h>

#include <list>
#include <memory>
#include <vector>

#include "platform/wayland/connection.h"
#include "platform/wayland/layout.h"
#include "platform/wayland/saverwindow.h"
// The layer shell names an argument "namespace", a keyword of C++; clang warns of the cure.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::wayland {

// Two buffers a surface, the one shown and the one drawn; a third only where the compositor has
// held both while ticks went by, which it does for a tick or two at the start at most. Each is a
// whole output: 8 MiB at 1080p.
constexpr int UsualBuffers = 2, MostBuffers = 3, TicksHeldBeforeAThird = 3;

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
    wp_fractional_scale_v1* fractional = nullptr;
    wp_viewport* viewport = nullptr;
    uint32_t preferred = 0;   // the compositor's scale for it, in 120ths; 0 until it says
    bool scales = false;      // its buffers may have more pixels than its logical size
    int width = 0, height = 0;   // as configured, in logical pixels; 0 until then
    int pixelsWide = 0, pixelsHigh = 0;   // its buffers' size: drawn at device pixels
    int pendingWidth = 0, pendingHeight = 0;
    bool configured = false;
    bool refused = false;   // larger than MostSide: nothing is drawn on it
    bool waiting = false;   // a frame waits for the compositor to release a buffer
    int ticksWaited = 0;
    std::vector<Buffer> buffers;
    Repairs repairs{UsualBuffers};
    std::vector<Rect> damage, reported;

    ~Shown();
    // Device pixels a logical one: the fractional scale where the compositor says one, else the output's.
    double Scale() const;
    void DropBuffers();
    Buffer& Make(int index);
};

struct Output {
    SaverWindow::State* owner;
    uint32_t name;
    wl_output* output;
    zxdg_output_v1* xdg = nullptr;
    Rect logical{0, 0, 0, 0}, pending{0, 0, 0, 0};
    int scale = 1, pendingScale = 1;   // whole device pixels a logical one
    bool known = false;
    bool implausible = false;   // its last place was no display's, and that was said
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
    wp_fractional_scale_manager_v1* fractionalScale = nullptr;
    wp_viewporter* viewporter = nullptr;
    std::list<Output> outputs;
    bool started = false;   // surfaces are made from here on
    Rect bounds{0, 0, 0, 0};   // the outputs' bounding box, logical
    // The field is the bounding box at the finest scale of any output, so that a flake has its
    // designed size in device pixels on each; an output shows the part that begins at its place.
    double fieldScale = 1;
    int fieldWide = 0, fieldHigh = 0;
    Shown* under = nullptr;   // the surface the pointer is over
    wl_surface* keysOn = nullptr;   // the surface the keyboard is on
    wl_callback* keysAsked = nullptr;   // whether they came back to one of ours, after a leave
    RetainedDrawing* drawing = nullptr;
    bool whole = false;   // a surface is new: every surface shows the drawing whole
    std::unique_ptr<OnLoop> onLoop;
    std::vector<Rect> merged;

    void OutputKnown(Output& o);
    void MakeSurface(Output& o);
    void UpdateBounds();
    Rect PartOf(const Shown& s) const;   // where a surface's buffer lies in the field
    void Present();
    void Draw(Shown& s, const RetainedDrawing::Change& change, const Surface* pixels);
};

// The registry, the outputs and the seat report to the state from here on.
void Listen(wl_registry* registry, SaverWindow::State* state);

}  // namespace platform::wayland
