#pragma once
// modSPRITE: masked sprites on picture surfaces and a background that scrolls with wrap-around, for
// host forms.
//
// A host form measures in pixels and carries the picture controls the routines address by name:
// the control arrays picSpriteImage, picSpriteMask and picSpriteSave, whose element 0 is on the form
// beforehand as template and placement origin; picSpriteWork; and picBGOriginal, the background
// picture, whose size is the span over which sprite drawing wraps. A missing control is a
// platform::Error naming it, passed to the caller. Everything runs on the host form's thread.
#include <array>
#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "platform/gdi32.h"

namespace modSPRITE {

using platform::COLORREF;
using platform::HDC;

// ---- Background scroll ----

// The source column and row drawn at the target's top-left corner; shared with sprite drawing.
extern int16_t BgOffsetX;
extern int16_t BgOffsetY;

// The offset moved by a step and wrapped against the source's size: past the size it comes back by
// the size, below 0 it goes on by the size. An offset equal to the size stays. A step larger than the
// size wraps again until the offset lies from 0 to the size.
int16_t WrapOffset(int16_t offset, int16_t step, double size);

struct ScrollCopy {
    int16_t TargetX, TargetY, Width, Height, SourceX, SourceY;
};
struct ScrollCopies {
    int Count = 0;
    std::array<ScrollCopy, 4> Copies{};
};
// The one, two or four block copies, in drawing order, that show the source from (ox, oy) on a
// target of tw × th, repeating the source past its right and bottom edges. A target larger than the
// source gets the same pieces: what they would take from past the source's edge is left as it was.
ScrollCopies PlanScroll(int16_t ox, int16_t oy, double tw, double th, double sw, double sh);

// Moves the view by a step and redraws the target from the source, both measuring in pixels.
void ScrollBackground(platform::PictureBox& target, platform::PictureBox& source, int16_t stepX, int16_t stepY);

// ---- Sprites ----

struct Sprite {
    HDC ImageDC;
    int16_t PosX;
    int16_t PosY;
    int16_t ImageWidth;
    int16_t ImageHeight;
    int16_t Reserved1;
    int16_t Reserved2;
    int16_t Margin;
    int16_t Number;
    int16_t Active;   // -1 once created; drawing acts only then
    HDC TargetDC;
    int16_t TargetWidth;
    int16_t TargetHeight;
    HDC SaveDC;
    int16_t SaveWidth;
    int16_t SaveHeight;
    HDC MaskDC;
    int16_t MaskWidth;
    int16_t MaskHeight;
    HDC WorkDC;
    int16_t WorkWidth;
    int16_t WorkHeight;
};

// Sprites made so far in this run; the last one made has this number.
extern int16_t SpriteCount;

// Makes sprite number SpriteCount + 1: elements n of the three arrays, 1500 units below element 0 per
// number, image and mask visible and the save surface hidden, and fills the record. A failure leaves
// the number used up and the record filled only so far, its Active as it was.
void CreateSprite(Sprite& sprite, platform::Form& host, platform::PictureBox& imageSource,
                  platform::PictureBox& maskSource, platform::PictureBox& target, int16_t margin);

// Turns the key colour of sprite n's image into transparency: the mask white there and black
// elsewhere, and the keyed image pixels black.
void BuildSpriteMask(platform::Form& host, int16_t n, COLORREF keyColour);

// Draws the sprite through its mask at (x, y) of the background, after the scroll offsets, wrapping
// once per axis over picBGOriginal when it would lie wholly left of or above the target.
void DrawSpriteAt(platform::Form& host, Sprite& sprite, int16_t x, int16_t y);
// Draws it again, moved by a step from where it was last drawn.
void MoveSpriteBy(platform::Form& host, Sprite& sprite, int16_t dx, int16_t dy);
// Copies the save surface to the target at the stored position, without offsets or wrap.
void CopySpriteSave(Sprite& sprite);

// ---- Cursor over an image ----

// What the cursor test reads: the cursor in screen pixels, the screen's twips per pixel, the form's
// outer placement in twips and its drawing area in pixels, and the image's place in pixels.
struct CursorGeometry {
    int32_t CursorX, CursorY;
    double TwipsPerPixelX, TwipsPerPixelY;
    double FormLeft, FormTop, FormWidth, FormHeight;
    double ScaleWidth, ScaleHeight;
    double ImageLeft, ImageTop, ImageWidth, ImageHeight;
};
// -1 when the cursor lies strictly inside the image's rectangle on the screen, worked out on the
// assumption that the form's four borders are equally thick and the rest of its height is the
// caption; 0 otherwise. A screen so fine that a twips-per-pixel value rounds to 0 gives 0.
int16_t CursorOverImage(const CursorGeometry& g);

// The same for an image control of a form, asking the platform where the cursor is. The form measures
// in pixels while it runs and gets its own scale mode back, also when a failure passes through.
int16_t IsCursorOverImage(platform::Form& form, platform::Control& image);

// ---- Sound ----

// Starts playing a wave file image held in text (one byte per character) and returns at once; a new
// sound replaces the one playing. An empty text plays nothing and leaves a playing sound alone. A bad
// image or no output device plays nothing and says nothing.
void PlayWaveFromMemory(const std::string& wave);

// ---- Whole files ----

// The text of the last file ReadWholeFile failed on: emptied by each failure, touched by nothing else.
extern std::string FileText;

// Reads the whole file into text, in pieces of 1024 bytes, one character per byte, and removes spaces
// (code 32 only) from both ends. -1 on success; 0 on any failure, with text as far as it got (empty
// when the file could not be opened) and FileText emptied. Opens for reading only: a name that does
// not exist is a failure, never a new file.
int16_t ReadWholeFile(const std::string& name, std::string& text);

}  // namespace modSPRITE
