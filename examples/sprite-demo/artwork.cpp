/*
 * Paints pictures into surfaces pixel by pixel and builds one sound as bytes in a string, all by
 * arithmetic, so the same sizes and arguments give the same result on each run. The landscape
 * starts as a hash of grid points, which is smoothed into noise, summed over several cell sizes
 * and turned into heights, and from the heights come colours and pines. The reduced map reads its
 * pixels back from the finished landscape, so that must be painted first. The sprite painters fill
 * their surface with the key and leave it showing outside the shape, and text goes over a plate
 * already painted. No state is kept between calls.
 */
#include "artwork.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>

using platform::COLORREF;
using platform::Surface;

namespace artwork {

static int Channel(COLORREF c, int shift) { return int(c >> shift & 0xFF); }

// The clamp is relied on by callers, which pass amounts below 0 or above 1 and expect the nearer
// end colour. Ground passes (h - 0.27) / 0.15, for instance, which is negative for the lowest
// heights.
static COLORREF Mix(COLORREF a, COLORREF b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto at = [&](int shift) { return int(std::lround(Channel(a, shift) * (1 - t) + Channel(b, shift) * t)); };
    return Rgb(at(0), at(8), at(16));
}

static void Put(Surface& s, int x, int y, COLORREF c) { platform::SetPixel(s.hdc(), x, y, c); }

void PutWrapped(Surface& s, int x, int y, COLORREF c) {
    // The remainder takes the sign of x, so the width is added and the remainder taken again: with
    // a width of 640, -3 stays -3, becomes 637 and is kept, while 642 becomes 2.
    Put(s, (x % s.Width() + s.Width()) % s.Width(), (y % s.Height() + s.Height()) % s.Height(), c);
}

// ---- The background: a winter map seen from above ----

static uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12, h *= 0x297A2D39u, h ^= h >> 15;
    return h;
}

// Dividing by 2 to the 32nd keeps the result at 0 or above and below 1.
static double Unit(uint32_t h) { return h / 4294967296.0; }

// Value noise that repeats every width × height pixels: the cell size divides both.
static double Noise(int x, int y, int cell, int width, int height, uint32_t seed) {
    // Both counts must be at least 1, since they are divisors in the wrap below. With a width of
    // 640 and a cell of 160 there are 4 columns, and the corner to the right of the last one is
    // column 0 again, which makes the edges meet.
    const int columns = width / cell, rows = height / cell;
    const int i = x / cell, j = y / cell;
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    // The curve is flat at both ends of a cell, so neighbouring cells join without a visible
    // crease. The half samples each pixel at its centre.
    const double fx = smooth((x % cell + 0.5) / cell), fy = smooth((y % cell + 0.5) / cell);
    auto at = [&](int a, int b) { return Unit(Hash(uint32_t(a % columns), uint32_t(b % rows), seed)); };
    const double top = at(i, j) + (at(i + 1, j) - at(i, j)) * fx;
    const double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fx;
    return top + (bottom - top) * fy;
}

// The first cell size counts most and each later one half as much as the one before. Adding the
// cell to the seed gives each layer its own grid values, and dividing by the total keeps the sum
// between 0 and 1. The list must not be empty, or this divides zero by zero.
static double Fractal(int x, int y, int width, int height, uint32_t seed, std::initializer_list<int> cells) {
    double sum = 0, weight = 1, total = 0;
    for (int cell : cells) {
        sum += weight * Noise(x, y, cell, width, height, seed + uint32_t(cell));
        total += weight;
        weight *= 0.5;
    }
    return sum / total;
}

// The tests run from low to high, so each band needs only its upper limit. Above 0.63 the patch
// value must pass a bar that rises with the height, 0.58 at first and 0.68 at 0.73, so rock gains
// ground as the land climbs.
static COLORREF Ground(double h, double light, double patch, double grain) {
    if (h < 0.42) return Mix(Rgb(16, 36, 78), Rgb(30, 74, 128), (h - 0.27) / 0.15);
    if (h < 0.47) return Mix(Rgb(40, 98, 152), Rgb(92, 164, 202), (h - 0.42) / 0.05);
    if (h < 0.485) return Mix(Rgb(170, 208, 228), Rgb(214, 236, 246), light);
    const COLORREF snow = Mix(Rgb(148, 166, 204), Rgb(250, 252, 255), light);
    // Bare rock on the heights, with snow lying in patches.
    if (h < 0.63 || patch > 0.58 + (h - 0.63)) return snow;
    return Mix(Rgb(58, 54, 66), Rgb(164, 158, 166), light + grain - 0.5);
}

// A small pine with snow on its left side.
static void Pine(Surface& s, int x, int y) {
    auto put = [&](int px, int py, COLORREF c) { PutWrapped(s, px, py, c); };
    for (int row = 0; row < 8; ++row) {
        // Half-widths run 0, 1, 1, 2, 2, 4, 4, 5: the extra pixel from row 5 on makes the lower
        // branches flare.
        const int half = (row + 1) / 2 + (row > 4);
        for (int dx = -half; dx <= half; ++dx)
            put(x + dx, y + row, dx < 0 && (row + dx) % 3 == 0 ? Rgb(222, 236, 240) : Rgb(22, 70 + 4 * row, 44));
        // It lies one row down, so the next row covers it where that row is wider. It stays
        // visible only beside rows 1, 3, 5 and 7.
        put(x + half + 1, y + row + 1, Rgb(120, 136, 170));   // the shadow falls to the lower right
    }
    put(x, y + 8, Rgb(86, 52, 30));
}

// For a seamless tile both sides must be multiples of 160, the largest noise cell. The heights are
// finished before any colour is chosen, because the light at a pixel needs neighbours on both
// sides.
void PaintBackground(Surface& s) {
    const int w = s.Width(), h = s.Height();
    std::vector<double> height(std::size_t(w) * std::size_t(h));
    // One width or height is added before the remainder, enough for the small steps past an edge
    // taken here, but not for coordinates further below zero than that.
    auto index = [&](int x, int y) { return std::size_t((y + h) % h) * std::size_t(w) + std::size_t((x + w) % w); };
    auto at = [&](int x, int y) { return height[index(x, y)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) height[index(x, y)] = Fractal(x, y, w, h, 7, {160, 80, 40, 20, 10});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Lit from the upper left.
            const double light = 0.6 + 24 * (at(x - 1, y - 1) - at(x + 1, y + 1));
            const double grain = 0.7 * Fractal(x, y, w, h, 13, {10}) + 0.3 * Unit(Hash(uint32_t(x), uint32_t(y), 3));
            Put(s, x, y, Ground(at(x, y), light, Fractal(x, y, w, h, 11, {20, 10}), grain));
        }
    // At most one pine per 8 × 8 cell, more of them where the forest is dense, on snow only.
    for (uint32_t cy = 0; cy < uint32_t(h / 8); ++cy)
        for (uint32_t cx = 0; cx < uint32_t(w / 8); ++cx) {
            // The offset is 0 to 3 pixels, so tops in neighbouring cells stay at least 5 apart and
            // the grid does not show. Separate seeds keep x, y and the choice to plant
            // independent.
            const int x = int(cx * 8 + Hash(cx, cy, 5) % 4), y = int(cy * 8 + Hash(cx, cy, 6) % 4);
            // The ground is read 4 rows below the top, near the middle of the tree.
            const double forest = Fractal(x, y, w, h, 21, {80, 40, 20}), ground = at(x, y + 4);
            // A forest value of 0.5 or less plants nothing, 0.6 plants in about half the cells and
            // 0.7 or more in each one whose ground is suitable.
            if (ground > 0.495 && ground < 0.62 && Unit(Hash(cx, cy, 9)) < (forest - 0.5) * 5) Pine(s, x, y);
        }
}

void PaintMap(Surface& map, Surface& background) {
    // The block size follows from the two surfaces, so the background must be at least as large as
    // the map or the mean divides by zero. A remainder at the right or bottom is left out.
    const int fx = background.Width() / map.Width(), fy = background.Height() / map.Height();
    for (int y = 0; y < map.Height(); ++y)
        for (int x = 0; x < map.Width(); ++x) {
            int sum[3] = {};
            for (int j = 0; j < fy; ++j)
                for (int i = 0; i < fx; ++i) {
                    const COLORREF c = platform::GetPixel(background.hdc(), x * fx + i, y * fy + j);
                    for (int k = 0; k < 3; ++k) sum[k] += Channel(c, 8 * k);
                }
            const int n = fx * fy;
            Put(map, x, y, Rgb(sum[0] / n, sum[1] / n, sum[2] / n));
        }
}

// ---- The sprites' sources, on the key colour ----

// How much a sphere's point faces the light from the upper left, 0 to 1; negative outside the disc.
static double Facing(double dx, double dy, double r) {
    const double d2 = (dx * dx + dy * dy) / (r * r);
    if (d2 > 1) return -1;
    // The height of a unit sphere over this point, which completes the surface normal. The middle
    // of the disc gives 0.62 / 0.9675, about 0.64. A point turned from the light gives 0 and is
    // still drawn, unlike the -1 outside.
    const double nz = std::sqrt(1 - d2);
    return std::max(0.0, (-0.5 * dx / r - 0.6 * dy / r + 0.62 * nz) / 0.9675);
}

void PaintBall(Surface& s, COLORREF key) {
    s.Fill(key);
    // For a width of 32 the centre is 15.5 and the radius 15, which leaves a border of key one
    // pixel wide. The same centre serves both axes, so the surface should be square.
    const double c = (s.Width() - 1) / 2.0, r = s.Width() / 2.0 - 1;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const double f = Facing(x - c, y - c, r);
            if (f < 0) continue;
            const bool rim = std::hypot(x - c, y - c) > r - 1;
            const COLORREF body = rim ? Rgb(96, 12, 24) : Mix(Rgb(70, 8, 20), Rgb(226, 44, 52), f);
            // The high power confines the white to a small spot: 0.9 adds only about 8 percent.
            Put(s, x, y, Mix(body, Rgb(255, 255, 255), std::pow(f, 24)));
        }
}

static bool InStar(double x, double y, double cx, double cy, double outer, double inner) {
    // Crossings of a ray to the right with the ten edges: odd means inside.
    double px[10], py[10];
    for (int k = 0; k < 10; ++k) {
        // The angle starts straight up, as y grows downwards. Even corners are the points and odd
        // ones the notches.
        const double a = -std::numbers::pi / 2 + k * std::numbers::pi / 5, r = k % 2 ? inner : outer;
        px[k] = cx + r * std::cos(a), py[k] = cy + r * std::sin(a);
    }
    bool inside = false;
    // j trails i by one and starts at 9, so the closing edge is included. An edge counts only if
    // its ends lie on different sides of y, which also rules out a level edge and its division by
    // zero.
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > y) != (py[j] > y) && x < px[j] + (px[i] - px[j]) * (y - py[j]) / (py[i] - py[j])) inside = !inside;
    return inside;
}

void PaintStar(Surface& s, COLORREF key) {
    s.Fill(key);
    // Fixed for a 32 × 32 surface. The centre sits low because the top point reaches 15.5 up and
    // the lower ones only about 12.5 down.
    const double cx = 15.5, cy = 17, outer = 15.5, inner = 6.5;
    auto in = [&](int x, int y) { return InStar(x + 0.5, y + 0.5, cx + 0.5, cy, outer, inner); };
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            if (!in(x, y)) continue;
            // Neighbours are tested by geometry, not by reading pixels, so looking past the
            // surface's border does no harm.
            const bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            const double glow = 1 - std::hypot(x - cx, y - cy) / outer;
            Put(s, x, y, edge ? Rgb(168, 102, 8) : Mix(Rgb(240, 176, 24), Rgb(255, 248, 180), glow * 1.6));
        }
}

void PaintSnowman(Surface& s, COLORREF key) {
    s.Fill(key);
    struct Ball {
        double x, y, r;
    } balls[] = {{13.5, 31, 8.5}, {13.5, 20, 6.5}, {13.5, 10, 5}};
    // Drawn from the bottom up, so each ball overlaps the one below. The fixed positions reach
    // column 22 and row 39.
    for (const Ball& b : balls)
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) {
                const double f = Facing(x - b.x, y - b.y, b.r);
                if (f < 0) continue;
                const bool rim = std::hypot(x - b.x, y - b.y) > b.r - 1;
                Put(s, x, y, rim ? Rgb(128, 140, 170) : Mix(Rgb(168, 182, 214), Rgb(252, 253, 255), f * 1.3));
            }
    // Both corners are included, so equal corners paint one pixel.
    auto fill = [&](int x0, int y0, int x1, int y1, COLORREF c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Put(s, x, y, c);
    };
    fill(10, 0, 17, 4, Rgb(28, 28, 36));   // hat
    fill(8, 5, 19, 5, Rgb(28, 28, 36));
    // Must follow the hat, whose lowest row it covers except for one pixel at each end.
    fill(11, 4, 16, 4, Rgb(176, 30, 40));   // its band
    // The eyes are colour 0, so a black key could not be told from them.
    fill(11, 9, 11, 9, 0), fill(16, 9, 16, 9, 0);   // eyes
    fill(14, 11, 16, 11, Rgb(240, 120, 20)), fill(17, 12, 17, 12, Rgb(240, 120, 20));   // carrot
    fill(8, 15, 19, 16, Rgb(200, 36, 44)), fill(16, 17, 18, 20, Rgb(200, 36, 44));       // scarf
    fill(13, 20, 14, 21, Rgb(40, 40, 48)), fill(13, 24, 14, 25, Rgb(40, 40, 48));        // buttons
}

// ---- The badge: a plate with the scroll position in a 3 × 5 pixel face, drawn at twice the size ----

static constexpr const char* Glyph(char c) {
    // Fifteen characters, three for each row from the top. An unknown character gets a full blank,
    // so the caller can index it without a test.
    switch (c) {
    case '0': return "####.##.##.####";
    case '1': return ".#.##..#..#.###";
    case '2': return "###..#####..###";
    case '3': return "###..#.##..####";
    case '4': return "#.##.####..#..#";
    case '5': return "####..###..####";
    case '6': return "####..####.####";
    case '7': return "###..#..#.#..#.";
    case '8': return "####.#####.####";
    case '9': return "####.####..####";
    case 'X': return "#.##.#.#.#.##.#";
    case 'Y': return "#.##.#.#..#..#.";
    default: return "...............";
    }
}

void PaintPlate(Surface& s) {
    constexpr COLORREF edge = Rgb(118, 150, 206);
    // This wipes any earlier text, which Text itself does not do.
    s.Fill(Rgb(22, 32, 56));
    for (int x = 0; x < s.Width(); ++x) Put(s, x, 0, edge), Put(s, x, s.Height() - 1, edge);
    for (int y = 0; y < s.Height(); ++y) Put(s, 0, y, edge), Put(s, s.Width() - 1, y, edge);
}

void Text(platform::HDC dc, int x, int y, const std::string& text) {
    for (char c : text) {
        const char* glyph = Glyph(c);
        const COLORREF colour = c == 'X' || c == 'Y' ? Rgb(110, 210, 250) : Rgb(255, 255, 255);
        // Each mark becomes a 2 × 2 block: i = 7 is column 1 of row 2, so it covers x + 2 to x + 3
        // and y + 4 to y + 5.
        for (int i = 0; i < 15; ++i)
            if (glyph[i] == '#')
                for (int k = 0; k < 4; ++k)
                    platform::SetPixel(dc, x + i % 3 * 2 + k % 2, y + i / 3 * 2 + k / 2, colour);
        x += 8;
    }
}

// ---- The ding: a wave file image made here ----

static void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(value >> 8 * i & 0xFF);
}

// A struck bell, 0.25 s of 16-bit mono: the note with a fainter octave above it that dies sooner.
std::string Ding(double frequency) {
    // The quarter second truncates to 5512 samples, or 11024 bytes.
    constexpr uint32_t rate = 22050, samples = rate / 4, dataBytes = samples * 2;
    std::string wave = "RIFF";
    // The size leaves out the first 8 bytes: 36 is the rest of the 44-byte header.
    PutLittleEndian(wave, 36 + dataBytes, 4);
    wave += "WAVEfmt ";
    PutLittleEndian(wave, 16, 4);            // the size of the format block
    PutLittleEndian(wave, 1, 2);             // PCM
    PutLittleEndian(wave, 1, 2);             // one channel
    PutLittleEndian(wave, rate, 4);
    PutLittleEndian(wave, rate * 2, 4);      // bytes per second
    PutLittleEndian(wave, 2, 2);             // bytes per frame
    PutLittleEndian(wave, 16, 2);            // bits per sample
    wave += "data";
    PutLittleEndian(wave, dataBytes, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate, phase = 2 * std::numbers::pi * frequency * t;
        // A few milliseconds of rise and of fall at the ends, or the speaker clicks.
        const double edges = std::min({1.0, t / 0.003, (double(samples - 1 - i) / rate) / 0.01});
        const double v = edges * (std::exp(-t / 0.07) * std::sin(phase) + 0.3 * std::exp(-t / 0.03) * std::sin(2 * phase));
        // The two waves can add up to at most 1.3, so dividing by it caps the peak near 19660,
        // well inside 16 bits. The unsigned cast keeps the bit pattern of negative samples.
        PutLittleEndian(wave, uint16_t(int16_t(std::lround(v * 0.6 * 32767 / 1.3))), 2);
    }
    return wave;
}

// Two octaves of a major pentatonic scale from A5: any two of its notes sound well together.
double NoteAt(double x, double width) {
    constexpr int steps[] = {0, 2, 4, 7, 9};
    // The width must not be zero. A place at or past the right edge gives the last note and one
    // left of the start gives the first.
    const int n = std::clamp(int(x / width * 10), 0, 9);
    // n / 5 is meant to drop its fraction and pick the octave. For n = 7 that is 12 + 4 = 16
    // semitones, about 2217 Hz.
    return 880 * std::pow(2, (12 * (n / 5) + steps[n % 5]) / 12.0);
}

}  // namespace artwork
