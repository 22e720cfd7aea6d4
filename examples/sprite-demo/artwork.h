#pragma once
// The demo's pictures and its sound, made here rather than shipped: a winter map that tiles, its
// quarter-size copy, the sprites' sources on the key colour, the badge's plate and face, and a bell.
#include <string>

#include "platform/gdi32.h"

namespace artwork {

constexpr platform::COLORREF Rgb(int r, int g, int b) { return platform::COLORREF(r | g << 8 | b << 16); }

// A pixel, with what falls past an edge coming in at the opposite one.
void PutWrapped(platform::Surface& s, int x, int y, platform::COLORREF c);

void PaintBackground(platform::Surface& s);
// Each pixel of the quarter-size copy is the mean of a 4 × 4 block.
void PaintMap(platform::Surface& map, platform::Surface& background);
void PaintBall(platform::Surface& s, platform::COLORREF key);
void PaintStar(platform::Surface& s, platform::COLORREF key);
void PaintSnowman(platform::Surface& s, platform::COLORREF key);
void PaintPlate(platform::Surface& s);
// Digits and X, Y in a 3 × 5 pixel face drawn at twice the size, 8 pixels apart.
void Text(platform::HDC dc, int x, int y, const std::string& text);

// A struck bell as a wave file image, and the note of a scale that a place across a width gives.
std::string Ding(double frequency);
double NoteAt(double x, double width);

}  // namespace artwork
