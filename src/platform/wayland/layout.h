#pragma once
// The arithmetic of the Wayland saver's surfaces: where each output's surface lies in the one field,
// the boxes a frame damages, and which buffer takes the next frame. No window system.
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/retained.h"

namespace platform::wayland {

// What a compositor says of its outputs is taken within these: a side longer than any display has
// (16K is 15360 wide), a place no desk of displays reaches, a scale above any display's. Within them
// every field, buffer and stride the saver computes fits its integers, and a buffer's bytes the
// protocol's 32-bit size.
constexpr int MostSide = 16384, MostPlace = 1 << 20, MostScale = 16;
// What the buffers of all the outputs together may cost, each output counted at the most buffers it
// may have: one output of MostSide on a side, or eight 8K outputs. An output that would pass it is
// left uncovered, so that no number of outputs a compositor announces makes the saver grow past it.
constexpr std::size_t MostBufferBytes = std::size_t(3) << 30;

// Whether an output at `place` is one a desk can have: a size within MostSide and a place within
// MostPlace of the origin. Any other is left out of the field and uncovered.
bool Plausible(const Rect& place);

// The smallest box that holds every one of the boxes (the outputs, say); {0, 0, 0, 0} for none.
Rect Bounds(std::span<const Rect> boxes);

// A length of logical pixels in device pixels at a scale, rounded as the fractional-scale protocol
// has a buffer's size rounded.
int DeviceLength(int logical, double scale);

// One box per changed disc: each disc's old box merged with its new one where the two lie close,
// as they do for a flake from one tick to the next. Both lists are in drawing order, so a flake
// that fell out or came in shows as one box that has no partner.
void MergeDamage(std::span<const Rect> old, std::span<const Rect> now, std::vector<Rect>& out);

// The parts of the field's boxes that lie on `part`, in the coordinates of `part`.
void DamageOn(std::span<const Rect> damage, const Rect& part, std::vector<Rect>& out);

// What a surface tells the compositor it changed: its boxes while they are few, else the one box
// that holds them. A compositor keeps damage as a region and pays for every box in it on every
// frame, and past a couple of dozen boxes repaints their extents anyway (wlroots past 20): a
// snowfall's hundreds of boxes cost sway 15 % of a core as boxes and 9 % as one.
constexpr std::size_t MostReportedBoxes = 20;
void Reported(std::span<const Rect> damage, std::vector<Rect>& out);

// A surface's buffers, and what each lacks of the frames drawn since it was last written. A buffer
// the compositor holds is never written; the next frame goes to a released one, which is first
// brought up to the newest frame by copying from that frame's buffer what it misses.
class Repairs {
public:
    explicit Repairs(int most) : most(most) {}
    // The buffer for the next frame: the released one that lacks least, or a new one while there
    // are fewer than the most; -1 when the frame must wait for a release.
    int Choose();
    // One buffer more than before may be made, up to `limit`.
    void AllowOneMore(int limit) { most = std::max(most, std::min(most + 1, limit)); }
    int Most() const { return most; }
    // The newest frame lies in `index`; it changed `damage` of what the buffer before it showed.
    void Drawn(int index, std::span<const Rect> damage);
    void Released(int index) { buffers[std::size_t(index)].busy = false; }
    int Newest() const { return newest; }
    // What `index` must copy from the newest buffer before this frame is drawn on it.
    bool MissesAll(int index) const { return buffers[std::size_t(index)].all; }
    std::span<const Rect> Missing(int index) const { return buffers[std::size_t(index)].missing; }
    int Count() const { return int(buffers.size()); }

private:
    struct Buffer {
        bool busy = false;
        bool all = true;   // new, or missing too much to list
        std::vector<Rect> missing;
    };
    // Past this many boxes one copy of the whole buffer is cheaper than the list.
    static constexpr std::size_t ListLimit = 4096;
    int most;
    int newest = -1;
    std::vector<Buffer> buffers;
};

}  // namespace platform::wayland
