#pragma once
// Pixel surfaces and the classic desktop's raster calls on their device contexts. No window system:
// a picture box shows its surface, and tests draw on surfaces alone.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

using COLORREF = uint32_t;   // 0x00BBGGRR
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

enum RasterOperation : uint32_t {
    SRCCOPY = 0x00CC0020,    // destination = source
    SRCAND = 0x008800C6,     // destination = destination AND source
    SRCPAINT = 0x00EE0086,   // destination = destination OR source
};

class Surface;
// A device context: owned by its surface and stable for the surface's life.
struct DeviceContext {
    Surface* surface;
};
using HDC = DeviceContext*;

// Whole 32-bit pixels, row by row, as 0xFFRRGGBB (QImage's RGB32).
class Surface {
public:
    explicit Surface(int width = 0, int height = 0, COLORREF fill = 0);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int Width() const { return int(width); }
    int Height() const { return int(height); }
    HDC hdc() { return &dc; }
    // One unsigned comparison per axis takes negative coordinates as too large; both are made, so
    // that a scan along a row checks its row once.
    bool Contains(int x, int y) const { return (std::size_t(x) < std::size_t(width)) & (std::size_t(y) < std::size_t(height)); }
    uint32_t* Row(int y) { return pixels.data() + Index(0, y); }
    const uint32_t* Row(int y) const { return pixels.data() + Index(0, y); }
    uint32_t* Pixels() { return pixels.data(); }
    const uint32_t* Pixels() const { return pixels.data(); }
    std::ptrdiff_t Index(int x, int y) const { return y * width + x; }

    // A new size keeps what lies within both sizes; the rest takes the fill colour.
    void Resize(int newWidth, int newHeight, COLORREF fill);
    void Fill(COLORREF colour);

    // Whoever shows the surface looks for this before it waits for events. A store and no call, and
    // not a bool: a byte store may alias anything, and each per-pixel call would reload the surface.
    int changed = 0;
    void Changed() { changed = 1; }

    // The two layouts are each other's bytes reversed, less the opaque top byte.
    static uint32_t FromColour(COLORREF c) { return __builtin_bswap32(c << 8) | 0xFF000000; }
    static COLORREF ToColour(uint32_t p) { return __builtin_bswap32(p) >> 8; }

private:
    // Not int: stores of pixels may then not alias the sizes, and per-pixel calls keep them in registers.
    std::ptrdiff_t width;
    std::ptrdiff_t height;
    std::vector<uint32_t> pixels;
    DeviceContext dc{this};
};

// Copies a width × height block with a raster operation. Only pixels inside the destination whose
// source lies inside the source are touched; a width or height of 0 or less draws nothing. A copy
// within one surface acts as if from a snapshot of the source. Nonzero on success; 0 for a missing
// device context or an unknown operation.
int BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, uint32_t rop);
// The colour at a pixel, or CLR_INVALID outside the surface. Inline: scans call it per pixel, and
// each call reads where the pixels start before it checks the bounds, so a scan reads that once.
inline COLORREF GetPixel(HDC dc, int x, int y) {
    if (!dc) return CLR_INVALID;
    const Surface& s = *dc->surface;
    const uint32_t* pixels = s.Pixels();
    if (!s.Contains(x, y)) return CLR_INVALID;
    return Surface::ToColour(pixels[s.Index(x, y)]);
}

// Sets a pixel and gives the colour set; outside the surface nothing changes and it gives CLR_INVALID.
inline COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    if (!dc) return CLR_INVALID;
    Surface& s = *dc->surface;
    uint32_t* pixels = s.Pixels();
    if (!s.Contains(x, y)) return CLR_INVALID;
    pixels[s.Index(x, y)] = Surface::FromColour(colour);
    s.Changed();
    return colour & 0x00FFFFFF;
}

}  // namespace platform
