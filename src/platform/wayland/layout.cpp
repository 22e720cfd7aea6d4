/*
 * Box arithmetic and buffer bookkeeping for showing one field on several surfaces. MergeDamage
 * joins a frame's old and new boxes, DamageOn cuts them to one surface, and Reported thins them
 * for the compositor. Repairs takes the cut boxes too: Choose picks a buffer, the caller draws on
 * it, and Drawn then marks it busy, clears its list and adds the frame's boxes to the lists of the
 * others.
 */
#include "platform/wayland/layout.h"

#include <algorithm>
#include <cmath>

namespace platform::wayland {

namespace {

long long Area(const Rect& r) { return (long long)r.w * r.h; }

Rect Union(const Rect& a, const Rect& b) {
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.w, b.x + b.w) - left, std::max(a.y + a.h, b.y + b.h) - top};
}

// Merged, two boxes cost the compositor one; the merge is worth it while it adds no more than the
// two cover themselves, as for a small fast flake whose boxes do not touch.
bool Partners(const Rect& a, const Rect& b) { return Area(Union(a, b)) <= 2 * (Area(a) + Area(b)); }

}  // namespace

bool Plausible(const Rect& place) {
    return place.w >= 1 && place.h >= 1 && place.w <= MostSide && place.h <= MostSide &&
           place.x >= -MostPlace && place.x <= MostPlace && place.y >= -MostPlace && place.y <= MostPlace;
}

Rect Bounds(std::span<const Rect> boxes) {
    if (boxes.empty()) return {0, 0, 0, 0};
    Rect box = boxes.front();
    for (const Rect& r : boxes.subspan(1)) box = Union(box, r);
    return box;
}

int DeviceLength(int logical, double scale) { return int(std::lround(double(logical) * scale)); }

void Reported(std::span<const Rect> damage, std::vector<Rect>& out) {
    out.clear();
    if (damage.size() <= MostReportedBoxes) out.assign(damage.begin(), damage.end());
    else out.push_back(Bounds(damage));
}

void MergeDamage(std::span<const Rect> old, std::span<const Rect> now, std::vector<Rect>& out) {
    std::size_t i = 0, j = 0;
    while (i < old.size() && j < now.size()) {
        // Walks both lists in step and looks one ahead on a mismatch: if the next old box pairs
        // with this new one, the current old box goes out alone, and the other way round. {0, 0,
        // 4, 4} and {2, 0, 4, 4} cover 16 each and their union {0, 0, 6, 4} covers 24, within 2 *
        // 32, so they merge.
        if (Partners(old[i], now[j])) out.push_back(Union(old[i++], now[j++]));
        else if (i + 1 < old.size() && Partners(old[i + 1], now[j])) out.push_back(old[i++]);
        else if (j + 1 < now.size() && Partners(old[i], now[j + 1])) out.push_back(now[j++]);
        else out.push_back(old[i++]), out.push_back(now[j++]);
    }
    out.insert(out.end(), old.begin() + std::ptrdiff_t(i), old.end());
    out.insert(out.end(), now.begin() + std::ptrdiff_t(j), now.end());
}

void DamageOn(std::span<const Rect> damage, const Rect& part, std::vector<Rect>& out) {
    for (const Rect& r : damage) {
        const int left = std::max(r.x, part.x), right = std::min(r.x + r.w, part.x + part.w);
        const int top = std::max(r.y, part.y), bottom = std::min(r.y + r.h, part.y + part.h);
        if (left < right && top < bottom) out.push_back({left - part.x, top - part.y, right - left, bottom - top});
    }
}

int Repairs::Choose() {
    // The released buffer that lacks least: the less there is to copy into it.
    int best = -1;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const Buffer& b = buffers[i];
        if (b.busy) continue;
        const Buffer* now = best < 0 ? nullptr : &buffers[std::size_t(best)];
        // A buffer that can list its gaps goes before one that lacks everything. The strict
        // comparison keeps the first of equals, so a second call with nothing changed in between
        // gives the same index.
        if (!now || (now->all && !b.all) || (!now->all && !b.all && b.missing.size() < now->missing.size()))
            best = int(i);
    }
    if (best >= 0) return best;
    if (int(buffers.size()) >= most) return -1;
    // The new entry starts free and lacking everything, so asking again before Drawn finds it and
    // adds no second one.
    buffers.emplace_back();
    return int(buffers.size()) - 1;
}

void Repairs::Drawn(int index, std::span<const Rect> damage) {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        Buffer& b = buffers[i];
        if (int(i) == index) {
            b.busy = true, b.all = false;
            b.missing.clear();
        } else if (!b.all) {
            b.missing.insert(b.missing.end(), damage.begin(), damage.end());
            if (b.missing.size() > ListLimit) b.all = true, b.missing.clear();
        }
    }
    newest = index;
}

}  // namespace platform::wayland
