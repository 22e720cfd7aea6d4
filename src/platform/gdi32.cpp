/*
 * Allocates, resizes and fills the pixel store of a surface, and combines blocks of pixels between
 * two surfaces or within one. BitBlt picks a row kernel by operation, clips the block once, then
 * hands the kernel plain row pointers. Resize, Fill and a blit that had pixels to draw end by
 * setting the changed flag, which a viewer polls.
 */
#include "platform/gdi32.h"

#include <algorithm>
#include <cstring>

namespace platform {

// The members are read through this->, since the parameters of the same names may still be
// negative and would become huge as size_t.
Surface::Surface(int width, int height, COLORREF fill)
    : width(std::max(width, 0)), height(std::max(height, 0)),
      pixels(std::size_t(this->width) * std::size_t(this->height), FromColour(fill)) {}

void Surface::Resize(int newWidth, int newHeight, COLORREF fill) {
    newWidth = std::max(newWidth, 0), newHeight = std::max(newHeight, 0);
    // An equal size leaves the pixels and the changed flag alone, and the fill colour goes unused.
    if (newWidth == width && newHeight == height) return;
    std::vector<uint32_t> grown(std::size_t(newWidth) * std::size_t(newHeight), FromColour(fill));
    for (int y = 0; y < std::min(Height(), newHeight); ++y)
        std::copy_n(Row(y), std::min(Width(), newWidth), grown.data() + std::size_t(y) * std::size_t(newWidth));
    // Only now may the sizes change: Row() in the loop above finds the old rows by the old width.
    pixels = std::move(grown);
    width = newWidth, height = newHeight;
    Changed();
}

void Surface::Fill(COLORREF colour) {
    std::fill(pixels.begin(), pixels.end(), FromColour(colour));
    Changed();
}

namespace {

// The kernels trust their input: rows already clipped, and not overlapping.
void Copy(uint32_t* d, const uint32_t* s, std::size_t n) { std::memcpy(d, s, n * 4); }
// And and Or keep the top byte at 0xFF when both pixels have it, so no opaque byte needs
// restoring.
void And(uint32_t* d, const uint32_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[i] &= s[i];
}
void Or(uint32_t* d, const uint32_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[i] |= s[i];
}

using Kernel = void (*)(uint32_t*, const uint32_t*, std::size_t);
Kernel KernelFor(uint32_t rop) {
    switch (rop) {
    case SRCCOPY: return Copy;
    case SRCAND: return And;
    case SRCPAINT: return Or;
    default: return nullptr;
    }
}

}  // namespace

int BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, uint32_t rop) {
    const Kernel kernel = KernelFor(rop);
    if (!dest || !source || !kernel) return 0;
    Surface& d = *dest->surface;
    const Surface& s = *source->surface;
    // Clip in the block's own coordinates, against both surfaces at once (64-bit: no overflow).
    const long long left = std::max({0LL, -(long long)x, -(long long)sourceX});
    const long long top = std::max({0LL, -(long long)y, -(long long)sourceY});
    // With x = -3, width 10, sourceX 0, a destination 5 wide and a source 8 wide, left is 3 and
    // right is min(10, 8, 8) = 8: five pixels go from source column 3 to column 0.
    const long long right = std::min({(long long)width, (long long)d.Width() - x, (long long)s.Width() - sourceX});
    const long long bottom = std::min({(long long)height, (long long)d.Height() - y, (long long)s.Height() - sourceY});
    if (left >= right || top >= bottom) return 1;
    const int n = int(right - left), rows = int(bottom - top);
    const int dx = int(x + left), dy = int(y + top), sx = int(sourceX + left), sy = int(sourceY + top);
    // Blocks that merely touch do not count, as the comparisons are strict.
    const bool overlapping = &d == &s && dx < sx + n && sx < dx + n && dy < sy + rows && sy < dy + rows;
    if (overlapping) {
        // Within one surface the block is taken whole first, as from a snapshot.
        std::vector<uint32_t> snapshot(std::size_t(n) * std::size_t(rows));
        for (int r = 0; r < rows; ++r) Copy(snapshot.data() + std::size_t(r) * std::size_t(n), s.Row(sy + r) + sx, std::size_t(n));
        for (int r = 0; r < rows; ++r)
            kernel(d.Row(dy + r) + dx, snapshot.data() + std::size_t(r) * std::size_t(n), std::size_t(n));
    } else if (n == d.Width() && n == s.Width()) {
        // Whole rows of both surfaces lie end to end: one call, so libc can take its large-copy path.
        kernel(d.Row(dy), s.Row(sy), std::size_t(n) * std::size_t(rows));
    } else {
        for (int r = 0; r < rows; ++r) kernel(d.Row(dy + r) + dx, s.Row(sy + r) + sx, std::size_t(n));
    }
    d.Changed();
    return 1;
}

}  // namespace platform
