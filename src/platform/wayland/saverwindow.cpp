/*
 * Connects to the compositor, covers each usable output with a surface and shows there the part of
 * one shared field that lies on it. Output and configure events end in OutputKnown or Sized, which
 * settle the buffer sizes and the field. A tick, a released buffer or a new size leads to
 * State::Present, which takes one change from the drawing for all surfaces and has Draw put it on
 * each configured one. It does so only once each of them has a buffer free. State owns the outputs
 * and each output its Shown, to which the listeners hold raw pointers.
 */
#include "platform/wayland/saverwindow.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/native/loop.h"
#include "platform/program.h"
#include "platform/wayland/layout.h"
#include "platform/wayland/saverstate.h"

namespace platform::wayland {

namespace {
// Set near the end of a successful Open and cleared by the destructor, so OpenField has no value
// outside that span.
const SaverWindow::State* open = nullptr;
}  // namespace

std::optional<Rect> OpenField() {
    return open ? std::optional<Rect>(Rect{0, 0, open->fieldWide, open->fieldHigh}) : std::nullopt;
}

namespace {

// The unused byte opaque: a compositor's screenshot may take it for alpha.
uint32_t Pixel(COLORREF c) { return Surface::FromColour(c); }

// A buffer shows its part of the field, which begins at part's place.
struct PartSink : ChangeSink {
    uint32_t* pixels;
    Rect part;
    int wide, high;

    PartSink(uint32_t* pixels, Rect part, int wide, int high) : pixels(pixels), part(part), wide(wide), high(high) {}

    void FillPart(const Rect& field, uint32_t pixel) {
        // Shifted to the part's coordinates and clipped to the buffer. With part.x 1920 and wide
        // 1920, a box at x 1900 of width 40 gives left 0 and right 20. A box beside the part makes
        // right - left zero or less, for which fill_n writes nothing.
        const int left = std::max(field.x - part.x, 0), right = std::min(field.x + field.w - part.x, wide);
        const int top = std::max(field.y - part.y, 0), bottom = std::min(field.y + field.h - part.y, high);
        for (int y = top; y < bottom; ++y) std::fill_n(pixels + std::size_t(y) * std::size_t(wide) + left, right - left, pixel);
    }
    void Fill(std::span<const Rect> boxes, COLORREF colour, bool) override {
        for (const Rect& r : boxes) FillPart(r, Pixel(colour));
    }
    void Put(const Rect& r, const Surface& from) override {
        // Stays in field coordinates, because the source is read at the same x and y; only the
        // target index is shifted by the part's place. Clipping to the source's own size keeps the
        // reads inside it when it is smaller than the field.
        const int left = std::max(r.x, part.x), right = std::min({r.x + r.w, part.x + wide, from.Width()});
        const int top = std::max(r.y, part.y), bottom = std::min({r.y + r.h, part.y + high, from.Height()});
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                pixels[std::size_t(y - part.y) * std::size_t(wide) + std::size_t(x - part.x)] = from.Row(y)[x];
    }
};

// wl_buffer: released by the compositor, so it may be written again.
void OnRelease(void* data, wl_buffer* buffer) {
    auto* s = static_cast<Shown*>(data);
    // The same index in buffers and in repairs means the same buffer, so finding the pointer tells
    // which entry to free.
    for (std::size_t i = 0; i < s->buffers.size(); ++i)
        if (s->buffers[i].buffer == buffer) s->repairs.Released(int(i));
    // A frame that waited for a buffer goes now.
    if (s->owner->drawing) s->owner->Present();
}
const wl_buffer_listener bufferListener{OnRelease};

// What an output's buffers may cost at their most.
std::size_t Reserved(int wide, int high) { return std::size_t(wide) * std::size_t(high) * 4 * MostBuffers; }

// What the other outputs' buffers may cost.
std::size_t ReservedBesides(const Shown& s) {
    std::size_t bytes = 0;
    for (const Output& o : s.owner->outputs)
        if (o.shown && o.shown.get() != &s && !o.shown->refused)
            bytes += Reserved(o.shown->pixelsWide, o.shown->pixelsHigh);
    return bytes;
}

// Its buffers' size in device pixels: a new size or scale makes them anew, and the field may change.
void Sized(Shown& s) {
    const double scale = s.Scale();
    const double w = double(s.width) * scale, h = double(s.height) * scale;
    const char* program = internal::Program().name.c_str();
    // Tested as doubles, before DeviceLength turns the lengths into int, so that an oversized
    // product never reaches that conversion.
    bool refused = w < 1 || h < 1 || w > MostSide || h > MostSide;
    if (refused && !s.refused)
        std::fprintf(stderr, "%s: an output of %.0fx%.0f pixels is larger than %d on a side: it is left uncovered\n",
                     program, w, h, MostSide);
    const int wide = refused ? 0 : DeviceLength(s.width, scale), high = refused ? 0 : DeviceLength(s.height, scale);
    // Counts MostBuffers for every output from the start, so a third buffer allowed later is
    // already within the limit. 16384 by 16384 pixels take 1 GiB a buffer and 3 GiB for three,
    // which equals the limit and passes if no other output has any reserved.
    if (!refused && ReservedBesides(s) + Reserved(wide, high) > MostBufferBytes) {
        if (!s.refused)
            std::fprintf(stderr, "%s: with an output of %dx%d pixels the outputs' buffers would pass %zu MiB: it is "
                                 "left uncovered\n", program, wide, high, MostBufferBytes >> 20);
        refused = true;
    }
    // Make sets a buffer's size only when it creates it, so a changed size drops them all; at an
    // unchanged size they stay, with what they hold.
    if (refused || wide != s.pixelsWide || high != s.pixelsHigh) s.DropBuffers();
    s.refused = refused, s.pixelsWide = refused ? 0 : wide, s.pixelsHigh = refused ? 0 : high;
    s.configured = !refused;
    // Kept by the surface from the next commit on, the one of the buffers made at this size.
    if (!refused && s.viewport) wp_viewport_set_destination(s.viewport, s.width, s.height);
    else if (!refused && s.scales) wl_surface_set_buffer_scale(s.surface, s.output->scale);
    s.owner->UpdateBounds();
    // Frames presented before this surface was configured never reached it, and dropped buffers
    // leave no newest one to copy from, so the next frame must be whole even if the field kept its
    // size.
    s.owner->whole = true;
    if (s.owner->drawing) s.owner->Present();
}

void Configured(Shown& s, uint32_t width, uint32_t height) {
    // A size of 0 leaves it to the client: the output's own.
    s.width = width ? int(std::min(width, uint32_t(MostSide + 1))) : s.output->logical.w;
    // Cutting at MostSide + 1 keeps the value within int and yet over the limit: 4294967295
    // becomes 16385, which Sized refuses at any scale of 1 or more.
    s.height = height ? int(std::min(height, uint32_t(MostSide + 1))) : s.output->logical.h;
    Sized(s);
}

void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    auto* s = static_cast<Shown*>(data);
    if (scale == s->preferred) return;
    s->preferred = scale;
    // Before the first configure there is no width to scale; the value is only stored, and Sized
    // reads it through Scale when the size comes.
    if (s->width) Sized(*s);
}
const wp_fractional_scale_v1_listener fractionalListener{OnPreferredScale};

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
    // Acknowledged first, because Configured may draw and commit at once, and the protocol wants
    // the acknowledgement before the commit that answers it.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Configured(*static_cast<Shown*>(data), width, height);
}
// The output went, or the compositor wants the surface gone: it goes with its output.
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
    auto* s = static_cast<Shown*>(data);
    Output* o = s->output;
    // The reset below destroys s, so the pointer to it is cleared first and s is not touched
    // afterwards.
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
    // Only stored here: the xdg_surface configure event that ends the sequence applies it.
    s->pendingWidth = width, s->pendingHeight = height;
}
void OnToplevelClose(void*, xdg_toplevel*) {}   // only input ends the saver
const xdg_toplevel_listener toplevelListener{OnToplevelConfigure, OnToplevelClose};


}  // namespace

Shown::~Shown() {
    // What is built on the surface goes before the surface itself; the protocol wants the toplevel
    // destroyed before its xdg_surface, and that before the wl_surface.
    DropBuffers();
    if (viewport) wp_viewport_destroy(viewport);
    if (fractional) wp_fractional_scale_v1_destroy(fractional);
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (toplevel) xdg_toplevel_destroy(toplevel);
    if (xdgSurface) xdg_surface_destroy(xdgSurface);
    if (surface) wl_surface_destroy(surface);
}

double Shown::Scale() const {
    // A preferred value of 180 gives 1.5. Without one the output's whole scale serves, but only
    // where a viewport or a buffer scale can bring the larger buffer back to the logical size;
    // otherwise it is 1.
    if (preferred) return std::min(double(preferred) / 120, double(MostScale));
    return viewport || scales ? double(output->scale) : 1;
}

void Shown::DropBuffers() {
    for (Buffer& b : buffers) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        if (b.pixels) munmap(b.pixels, b.bytes);
    }
    buffers.clear();
    // Restarted together with the emptied list, so that indices agree again: newest returns to -1,
    // and an earlier allowance for a third buffer is gone.
    repairs = Repairs(UsualBuffers);
    waiting = false, ticksWaited = 0;
}

Buffer& Shown::Make(int index) {
    // The index is an existing buffer or the one just past the end, which Choose has already added
    // to repairs. Growing the vector may move its elements, so a Buffer reference from an earlier
    // call must not be used after this one.
    if (std::size_t(index) < buffers.size()) return buffers[std::size_t(index)];
    Buffer& b = buffers.emplace_back();
    b.bytes = std::size_t(pixelsWide) * std::size_t(pixelsHigh) * 4;
    const int fd = memfd_create("snowsaver", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(b.bytes)) != 0) internal::ExitLostDisplay();
    void* memory = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) internal::ExitLostDisplay();
    b.pixels = static_cast<uint32_t*>(memory);
    // The size fits the protocol's signed 32 bits, since Sized lets through at most 16384 by 16384
    // pixels, 1 GiB.
    wl_shm_pool* pool = wl_shm_create_pool(owner->shm, fd, int32_t(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, pixelsWide, pixelsHigh, pixelsWide * 4, WL_SHM_FORMAT_XRGB8888);
    // The wl_buffer keeps the pool's memory alive for the compositor and the mapping keeps it
    // here, so neither the pool nor the descriptor is needed any longer.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b.buffer, &bufferListener, this);
    return b;
}

void SaverWindow::State::OutputKnown(Output& o) {
    if (o.pending.w <= 0 || o.pending.h <= 0) return;
    if (!Plausible(o.pending)) {
        if (!o.implausible)
            std::fprintf(stderr, "%s: an output of %dx%d at %d,%d is no display's: it is left uncovered\n",
                         internal::Program().name.c_str(), o.pending.w, o.pending.h, o.pending.x, o.pending.y);
        o.implausible = true;
        const bool was = o.known;
        // Cleared before UpdateBounds, which counts known outputs only, so the field shrinks to
        // the others.
        o.known = false;
        if (o.shown && under == o.shown.get()) under = nullptr;
        o.shown.reset();
        if (was && started) UpdateBounds();
        return;
    }
    o.implausible = false;
    // Both comparisons need the old values, so they come before the pending ones are taken over.
    const bool moved = !o.known || o.pending.x != o.logical.x || o.pending.y != o.logical.y ||
                       o.pending.w != o.logical.w || o.pending.h != o.logical.h;
    const bool rescaled = o.pendingScale != o.scale;
    o.logical = o.pending, o.scale = o.pendingScale, o.known = true;
    // Until then the place is only recorded; Open makes the surfaces of the outputs known by its
    // start.
    if (!started) return;
    if (!o.shown) MakeSurface(o);
    else if (rescaled && o.shown->width) Sized(*o.shown);
    if (moved) UpdateBounds();
}

void SaverWindow::State::MakeSurface(Output& o) {
    auto s = std::make_unique<Shown>();
    s->owner = this, s->output = &o;
    s->surface = wl_compositor_create_surface(compositor);
    s->scales = wl_surface_get_version(s->surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
    // Where the compositor tells a fractional scale, the buffer has that many pixels and is shown at
    // the logical size; elsewhere the output's whole scale says how many.
    if (fractionalScale && viewporter) {
        s->fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScale, s->surface);
        wp_fractional_scale_v1_add_listener(s->fractional, &fractionalListener, s.get());
        s->viewport = wp_viewporter_get_viewport(viewporter, s->surface);
    }
    if (layerShell) {
        s->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, s->surface, o.output,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "snowsaver");
        zwlr_layer_surface_v1_add_listener(s->layer, &layerListener, s.get());
        // Anchored to all four edges and given no size, the surface gets its size from the
        // compositor's configure event.
        zwlr_layer_surface_v1_set_anchor(s->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // With -1 the surface is not moved aside for the space that panels reserve, so it spans
        // the whole output.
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
    // Moving the unique_ptr leaves the Shown at the address that the listeners already hold.
    o.shown = std::move(s);
}

void SaverWindow::State::UpdateBounds() {
    std::vector<Rect> places;
    double scale = 1;
    for (const Output& o : outputs)
        if (o.known) {
            places.push_back(o.logical);
            // A surface's own scale counts where there is one, else the output's. Outputs of
            // 1920x1080 at 0,0 with scale 1 and 1280x720 at 1920,0 with scale 2 have bounds of
            // 3200x1080 and so a field of 6400x2160.
            scale = std::max(scale, o.shown ? o.shown->Scale() : double(o.scale));
        }
    const Rect now = Bounds(places);
    const int wide = DeviceLength(now.w, scale), high = DeviceLength(now.h, scale);
    const bool same = now.x == bounds.x && now.y == bounds.y && wide == fieldWide && high == fieldHigh;
    bounds = now, fieldScale = scale, fieldWide = wide, fieldHigh = high;
    if (same) return;
    whole = true;
    // Called after the new size is stored, so Width and Height already agree with what the handler
    // is told.
    if (handlers.resized) handlers.resized(fieldWide, fieldHigh);
}

Rect SaverWindow::State::PartOf(const Shown& s) const {
    // Taking off the bounds' origin makes places left of or above 0 count from the field's corner:
    // with an output at -1920 as the leftmost, one at 0 begins at 1920 times fieldScale.
    const Rect& place = s.output->logical;
    return {DeviceLength(place.x - bounds.x, fieldScale), DeviceLength(place.y - bounds.y, fieldScale), s.pixelsWide,
            s.pixelsHigh};
}

void SaverWindow::State::Present() {
    RetainedDrawing& d = *drawing;
    if (!whole && !d.Pending()) return;
    // One change for every surface: it waits until each that can show it has a buffer for it.
    for (Output& o : outputs)
        if (o.shown && o.shown->configured && o.shown->repairs.Choose() < 0) {
            // Leaving here keeps whole set and the drawing's change untaken, so the next release
            // or tick tries again with nothing lost.
            o.shown->waiting = true;
            return;
        }
    // Comes before TakeChange, so that the change taken covers the whole drawing.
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
    // Finds the buffer that the check in Present found, as nothing has changed this surface's
    // buffers since.
    const int index = s.repairs.Choose();
    // Read before Drawn below makes index the newest.
    const int newest = s.repairs.Newest();
    Buffer& b = s.Make(index);
    const Rect part = PartOf(s);
    const int wide = s.pixelsWide, high = s.pixelsHigh;
    PartSink sink{b.pixels, part, wide, high};
    // First what this buffer missed of the frames drawn since it was last written.
    if (!change.whole && newest >= 0 && newest != index) {
        // The newest buffer holds the last frame complete. Copying the missing boxes from it makes
        // this one equal to that frame, and the change then goes on top. The compositor may still
        // hold the newest buffer, so it is only read.
        const uint32_t* from = s.buffers[std::size_t(newest)].pixels;
        auto copy = [&](const Rect& r) {
            for (int y = r.y; y < r.y + r.h; ++y) {
                const std::size_t at = std::size_t(y) * std::size_t(wide) + std::size_t(r.x);
                std::copy_n(from + at, r.w, b.pixels + at);
            }
        };
        if (s.repairs.MissesAll(index)) copy({0, 0, wide, high});
        else for (const Rect& r : s.repairs.Missing(index)) copy(r);
    }
    RetainedDrawing::Apply(change, pixels, sink);
    // A field smaller than the surface, as for an output not yet counted, leaves the rest black.
    if (change.whole) {
        // The widths reach at least to the part's far edge and FillPart clips the rest. With
        // part.x 3840, wide 2560 and a drawing 5000 wide, columns 1160 to 2559 of the buffer turn
        // black.
        sink.FillPart({change.width, part.y, part.x + wide, high}, Pixel(0));
        sink.FillPart({part.x, change.height, wide, part.y + high}, Pixel(0));
    }
    // Only this frame's change counts as damage; the boxes copied above are already on show from
    // the newest buffer.
    s.damage.clear();
    if (change.whole) s.damage.push_back({0, 0, wide, high});
    else DamageOn(merged, part, s.damage);
    // The other buffers miss the boxes themselves; the compositor may be told less finely.
    Reported(s.damage, s.reported);
    for (const Rect& r : s.reported) wl_surface_damage_buffer(s.surface, r.x, r.y, r.w, r.h);
    s.repairs.Drawn(index, s.damage);
    s.waiting = false, s.ticksWaited = 0;
    // The buffer, its damage and any new viewport size or scale take effect together with the
    // commit.
    wl_surface_attach(s.surface, b.buffer, 0, 0);
    wl_surface_commit(s.surface);
}

std::unique_ptr<SaverWindow> SaverWindow::Open(Handlers handlers) {
    auto s = std::make_unique<State>();
    s->handlers = std::move(handlers);
    s->display = wl_display_connect(nullptr);
    if (!s->display) {
        internal::EndNoDisplay();
        return nullptr;
    }
    s->registry = wl_display_get_registry(s->display);
    Listen(s->registry, s.get());
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(s->display) < 0 || wl_display_roundtrip(s->display) < 0) internal::ExitLostDisplay();
    if (!s->compositor || !s->shm || (!s->layerShell && !s->wmBase)) {
        std::fprintf(stderr, "%s: the compositor offers no surface a saver can use\n", internal::Program().name.c_str());
        End(1);
        return nullptr;
    }
    // Set only after the roundtrips, so OutputKnown has made no surface yet and the loop below
    // makes one for each known output.
    s->started = true;
    s->UpdateBounds();
    for (Output& o : s->outputs)
        if (o.known) s->MakeSurface(o);
    // Each surface's first size and scale, so that the field starts at its device pixels.
    if (wl_display_roundtrip(s->display) < 0) internal::ExitLostDisplay();
    // The first configure events may already have sized the surfaces, but with no drawing set
    // Sized did not present; the first frame comes with SaverWindow::Present.
    s->onLoop = std::make_unique<OnLoop>(s->display);
    open = s.get();
    return std::unique_ptr<SaverWindow>(new SaverWindow(std::move(s)));
}

SaverWindow::SaverWindow(std::unique_ptr<State> made) : state(std::move(made)) {}

SaverWindow::~SaverWindow() {
    if (open == state.get()) open = nullptr;
    state->onLoop.reset();
    if (state->keysAsked) wl_callback_destroy(state->keysAsked);
    // Destroys the surfaces and buffers while the connection still exists; left to State's own
    // destruction, they would go after the disconnect.
    state->outputs.clear();
    wl_display_disconnect(state->display);
}

int SaverWindow::Width() const { return state->fieldWide; }
int SaverWindow::Height() const { return state->fieldHigh; }
bool SaverWindow::OnLayerShell() const { return state->layerShell != nullptr; }

void SaverWindow::Present(RetainedDrawing& drawing) {
    // The pointer is kept, and later release and configure events draw from it, so the drawing
    // must outlive them.
    state->drawing = &drawing;
    // Counts the ticks on which a surface was already waiting. The third lets its buffers go from
    // two to three, in time for the Present below; AllowOneMore stops there however long the wait
    // lasts.
    for (Output& o : state->outputs)
        if (o.shown && o.shown->waiting && ++o.shown->ticksWaited >= TicksHeldBeforeAThird)
            o.shown->repairs.AllowOneMore(MostBuffers);
    state->Present();
}

}  // namespace platform::wayland
