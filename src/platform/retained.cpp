#include "platform/retained.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Half the width of a disc's row dy: the pixels whose centres lie within the radius; -1 past it.
int HalfWidth(int r, int dy) {
    if (dy < -r || dy > r) return -1;
    return int(std::sqrt(double(r) * r - double(dy) * double(dy)));
}

// A disc's rows, relative to its centre, top to bottom, as runs of rows of equal width and outline.
// Rectangles that overlapped could be fewer, but the server's cost goes by the rows it fills.
struct DiscShape {
    struct Run {
        int top, rows, half, inner;
    };
    std::vector<Run> runs;

    DiscShape(int r, int from, int last) {
        for (int dy = from; dy <= last; ++dy) {
            const int half = HalfWidth(r, dy);
            // Pixels of the row that a neighbouring row does not cover lie on the outline.
            const int inner = std::min({half - 1, HalfWidth(r, dy - 1), HalfWidth(r, dy + 1)});
            if (!runs.empty() && runs.back().half == half && runs.back().inner == inner) ++runs.back().rows;
            else runs.push_back({dy, 1, half, inner});
        }
    }

    // Made once per radius the first time it is drawn; a flake's radius is one of ten.
    static const DiscShape& Of(int r) {
        static std::vector<std::unique_ptr<DiscShape>> made;
        if (std::size_t(r) >= made.size()) made.resize(std::size_t(r) + 1);
        auto& shape = made[std::size_t(r)];
        if (!shape) shape = std::make_unique<DiscShape>(r, -r, r);
        return *shape;
    }
    static constexpr int LargestKept = 1024;
};

}  // namespace

void DiscRects(int cx, int cy, int r, COLORREF outline, std::optional<COLORREF> fill, int width, int height,
               std::vector<ColourRect>& out) {
    if (r < 0) return;
    // In 64 bits: a centre far outside the area must not overflow on its way to being clipped.
    auto put = [&](long long left, long long right, long long top, long long bottom, COLORREF colour) {
        left = std::max(left, 0LL), right = std::min(right, (long long)width - 1);
        top = std::max(top, 0LL), bottom = std::min(bottom, (long long)height - 1);
        if (left <= right && top <= bottom)
            out.push_back({{int(left), int(top), int(right - left + 1), int(bottom - top + 1)}, colour});
    };
    const long long x = cx, y = cy;
    if (y + r < 0 || y - r >= height || x + r < 0 || x - r >= width) return;
    // A disc larger than any screen is worked out for the rows on the area only.
    std::optional<DiscShape> large;
    if (r > DiscShape::LargestKept)
        large.emplace(r, int(std::max<long long>(-r, -y)), int(std::min<long long>(r, height - 1 - y)));
    const DiscShape& shape = large ? *large : DiscShape::Of(r);
    const bool oneColour = fill && *fill == outline;
    if (oneColour && !large && x - r >= 0 && y - r >= 0 && x + r < width && y + r < height) {
        // Wholly inside, as nearly every flake is: nothing to clip.
        for (const auto& run : shape.runs) out.push_back({{cx - run.half, cy + run.top, 2 * run.half + 1, run.rows}, outline});
        return;
    }
    for (const auto& run : shape.runs) {
        const long long top = y + run.top, bottom = top + run.rows - 1;
        if (oneColour || run.inner < 0) {
            put(x - run.half, x + run.half, top, bottom, outline);
            continue;
        }
        put(x - run.half, x - run.inner - 1, top, bottom, outline);
        put(x + run.inner + 1, x + run.half, top, bottom, outline);
        if (fill) put(x - run.inner, x + run.inner, top, bottom, *fill);
    }
}

void RetainedDrawing::Resize(int newWidth, int newHeight) {
    newWidth = std::max(newWidth, 0), newHeight = std::max(newHeight, 0);
    if (newWidth == width && newHeight == height) return;
    // As the pixels would: what lies within both sizes stays, the rest is back colour, and what a
    // smaller size cut off does not come back when it grows again.
    if (newWidth < width || newHeight < height) {
        auto cut = [&](Rect& r) {
            r.w = std::min(r.x + r.w, newWidth) - r.x, r.h = std::min(r.y + r.h, newHeight) - r.y;
            return r.w <= 0 || r.h <= 0;
        };
        std::erase_if(fills, [&](ColourRect& f) { return cut(f.rect); });
        std::erase_if(boxes, cut);
        shownFills = shownBoxes = 0;
    }
    width = newWidth, height = newHeight;
    if (pixelsValid) surface.Resize(width, height, back);
    whole = true;
}

void RetainedDrawing::Cls(COLORREF newBack) {
    // After the pixels took over, the window may differ from the back colour anywhere.
    if (pixelMode || newBack != back) whole = true;
    else clear.insert(clear.end(), boxes.begin(), boxes.begin() + std::ptrdiff_t(shownBoxes));
    if (clear.size() > ListLimit) whole = true;
    if (whole) clear.clear();
    back = newBack;
    fills.clear(), boxes.clear();
    shownFills = shownBoxes = 0;
    pixelMode = false, pixelsValid = false;
    puts.clear();
}

void RetainedDrawing::Circle(int cx, int cy, int r, COLORREF outline, std::optional<COLORREF> fill) {
    const std::size_t first = fills.size();
    DiscRects(cx, cy, r, outline, fill, width, height, fills);
    if (fills.size() == first) return;
    const std::span<const ColourRect> pieces = std::span(fills).subspan(first);
    // The disc's square on the area: a disc reaches each side of it, clipped or not.
    const long long left = std::max(0LL, (long long)cx - r), top = std::max(0LL, (long long)cy - r);
    const Rect box{int(left), int(top), int(std::min((long long)width, (long long)cx + r + 1) - left),
                   int(std::min((long long)height, (long long)cy + r + 1) - top)};
    if (pixelsValid) {
        for (const ColourRect& piece : pieces) Draw(piece);
        if (marks.size() < ListLimit) marks.push_back(box);
        else marksOverflowed = true;
    }
    if (pixelMode) {
        fills.resize(first);
        if (puts.size() < ListLimit) puts.push_back(box);
        else whole = true;
        return;
    }
    boxes.push_back(box);
    if (fills.size() > ListLimit) ToPixelMode();
}

const Surface& RetainedDrawing::Pixels() {
    Materialise();
    return surface;
}

void RetainedDrawing::Materialise() {
    if (pixelsValid) return;
    const bool sized = surface.Width() == width && surface.Height() == height;
    if (!sized) surface.Resize(width, height, back);
    if (!sized || marksOverflowed || surfaceBack != back) {
        surface.Fill(back);
    } else {
        // Only what was drawn since it was last clean differs from the back colour.
        for (const Rect& mark : marks) Draw({mark, back});
    }
    for (const ColourRect& piece : fills) Draw(piece);
    marks = boxes;
    marksOverflowed = false;
    surfaceBack = back;
    pixelsValid = true;
}

void RetainedDrawing::Draw(const ColourRect& piece) {
    const int left = std::max(piece.rect.x, 0), right = std::min(piece.rect.x + piece.rect.w, surface.Width());
    const int top = std::max(piece.rect.y, 0), bottom = std::min(piece.rect.y + piece.rect.h, surface.Height());
    if (left >= right) return;
    const uint32_t pixel = Surface::FromColour(piece.colour);
    for (int y = top; y < bottom; ++y) std::fill(surface.Row(y) + left, surface.Row(y) + right, pixel);
}

void RetainedDrawing::ToPixelMode() {
    Materialise();
    pixelMode = true;
    // What the window does not show yet: the boxes it showed before the clear, and those drawn since.
    puts = clear;
    puts.insert(puts.end(), boxes.begin() + std::ptrdiff_t(shownBoxes), boxes.end());
    clear.clear(), fills.clear(), boxes.clear();
    shownFills = shownBoxes = 0;
}

bool RetainedDrawing::Pending() const {
    return whole || !clear.empty() || shownFills < fills.size() || !puts.empty();
}

RetainedDrawing::Change RetainedDrawing::TakeChange() {
    Change change{.width = width, .height = height, .back = back};
    taken.clear();
    if (pixelMode) {
        if (whole && width > 0 && height > 0) taken.push_back({0, 0, width, height});
        else taken.swap(puts);
        puts.clear();
        change.puts = taken;
    } else {
        change.whole = whole;
        if (!whole) taken.swap(clear);
        clear.clear();
        change.clear = taken;
        change.fills = std::span(fills).subspan(whole ? 0 : shownFills);
        change.boxes = std::span(boxes).subspan(whole ? 0 : shownBoxes);
    }
    whole = false;
    shownFills = fills.size(), shownBoxes = boxes.size();
    return change;
}

void RetainedDrawing::Apply(const Change& change, const Surface* pixels, ChangeSink& sink) {
    // Kept, so that a frame allocates nothing.
    static std::vector<Rect> run;
    run.clear();
    if (change.whole) run.push_back({0, 0, change.width, change.height});
    run.insert(run.end(), change.clear.begin(), change.clear.end());
    if (!run.empty()) sink.Fill(run, change.back, true);
    for (std::size_t at = 0; at < change.fills.size();) {
        const COLORREF colour = change.fills[at].colour;
        run.clear();
        for (; at < change.fills.size() && change.fills[at].colour == colour; ++at) run.push_back(change.fills[at].rect);
        sink.Fill(run, colour, false);
    }
    if (pixels)
        for (const Rect& r : change.puts) sink.Put(r, *pixels);
}

void RetainedDrawing::ShowChange(ChangeSink& sink) {
    const Change change = TakeChange();
    Apply(change, change.puts.empty() ? nullptr : &Pixels(), sink);
}

}  // namespace platform
