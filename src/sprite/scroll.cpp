#include <algorithm>
#include <cmath>

#include "sprite/modSPRITE.h"
#include "sprite/nearest.h"

namespace modSPRITE {

int16_t BgOffsetX = 0;
int16_t BgOffsetY = 0;

int16_t WrapOffset(int16_t offset, int16_t step, double size) {
    // An empty source has no position but its start.
    if (size <= 0) return 0;
    // Whole sizes at once: wrapping one size at a time would cost a loop per size of distance, and
    // under a size below 1 the rounding would undo each step and never end.
    double o = int(offset) + int(step);
    if (o > size) o -= size * std::ceil((o - size) / size);
    else if (o < 0) o += size * std::ceil(-o / size);
    return Nearest(o);
}

ScrollCopies PlanScroll(int16_t ox, int16_t oy, double tw, double th, double sw, double sh) {
    const bool horizontal = float(ox + tw) > sw;
    const bool vertical = float(oy + th) > sh;
    const double a = sw - ox, b = sh - oy;
    auto copy = [](double x, double y, double w, double h, double sx, double sy) {
        return ScrollCopy{Nearest(x), Nearest(y), Nearest(w), Nearest(h), Nearest(sx), Nearest(sy)};
    };
    if (horizontal && vertical)
        return {4, {copy(0, 0, a, b, ox, oy), copy(a, 0, tw - a, b, 0, oy), copy(a, b, tw - a, th - b, 0, 0),
                    copy(0, b, a, th - b, ox, 0)}};
    if (horizontal) return {2, {copy(0, 0, a, th, ox, oy), copy(a, 0, tw - a, th, 0, oy)}};
    if (vertical) return {2, {copy(0, 0, tw, b, ox, oy), copy(0, b, tw, th - b, ox, 0)}};
    return {1, {copy(0, 0, tw, th, ox, oy)}};
}

void ScrollBackground(platform::PictureBox& target, platform::PictureBox& source, int16_t stepX, int16_t stepY) {
    BgOffsetX = WrapOffset(BgOffsetX, stepX, source.ScaleWidth());
    BgOffsetY = WrapOffset(BgOffsetY, stepY, source.ScaleHeight());
    const ScrollCopies plan =
        PlanScroll(BgOffsetX, BgOffsetY, target.ScaleWidth(), target.ScaleHeight(), source.ScaleWidth(), source.ScaleHeight());
    for (int i = 0; i < plan.Count; ++i) {
        const ScrollCopy& c = plan.Copies[std::size_t(i)];
        platform::BitBlt(target.hdc(), c.TargetX, c.TargetY, c.Width, c.Height, source.hdc(), c.SourceX, c.SourceY,
                         platform::SRCCOPY);
    }
}

}  // namespace modSPRITE
