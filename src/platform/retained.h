#pragma once
// A form's retained drawing, kept as what was drawn since the last clear, so that a backend can show
// a frame by what changed: the old boxes cleared, the new discs filled. Pixels are made only for
// whoever reads them. No window system.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi32.h"

namespace platform {

struct Rect {
    int x, y, w, h;   // pixels; w and h above 0
};

struct ColourRect {
    Rect rect;
    COLORREF colour;
};

// The rectangles that make a disc, in the order they are drawn: one per run of rows of equal width,
// and in two colours the outline's pieces and the inside's. Every pixel whose centre lies within the
// radius is covered; those the neighbouring rows do not cover take the outline colour. Clipped to
// width × height.
void DiscRects(int cx, int cy, int r, COLORREF outline, std::optional<COLORREF> fill, int width, int height,
               std::vector<ColourRect>& out);

// Where a change is shown: a window's own fills of boxes in one colour, and its copy of pixels.
class ChangeSink {
public:
    // back: the boxes clear to the back colour; else they are a run of the fills, over what came before.
    virtual void Fill(std::span<const Rect> boxes, COLORREF colour, bool back) = 0;
    virtual void Put(const Rect& box, const Surface& pixels) = 0;

protected:
    ~ChangeSink() = default;
};

class RetainedDrawing {
public:
    // What to send so that the window shows the drawing, given that it showed the last change.
    struct Change {
        int width = 0, height = 0;          // the drawing area
        bool whole = false;                 // everything first in the back colour
        COLORREF back = 0;
        std::span<const Rect> clear;        // then these in the back colour
        std::span<const ColourRect> fills;  // then these, in order
        std::span<const Rect> boxes;        // the box of each disc among the fills, in order
        std::span<const Rect> puts;         // or these copied from Pixels()
    };   // valid until the drawing next changes

    int Width() const { return width; }
    int Height() const { return height; }
    // A new size keeps what was drawn, clipped as it was; the window shows it all anew.
    void Resize(int newWidth, int newHeight);
    void Cls(COLORREF back);
    void Circle(int cx, int cy, int r, COLORREF outline, std::optional<COLORREF> fill);

    // The drawing as pixels, made at the first call after a clear and kept up from then on.
    const Surface& Pixels();

    bool Pending() const;
    // The change since the last one taken; from now on the window is taken to show the drawing.
    Change TakeChange();
    // Shows a change on a sink, in the one order that is right: the whole and the cleared boxes in
    // the back colour, each run of fills of one colour in turn, then the puts, from pixels.
    static void Apply(const Change& change, const Surface* pixels, ChangeSink& sink);
    // Takes the change and applies it.
    void ShowChange(ChangeSink& sink);
    // The window's contents are lost (it was exposed, or is new): the next change is the whole.
    void Invalidate() { whole = true; }

private:
    void Materialise();
    void Draw(const ColourRect& fill);
    void ToPixelMode();

    int width = 0, height = 0;
    COLORREF back = 0;
    bool whole = true;

    // Since the last clear: what each disc is made of, and the box it covers.
    std::vector<ColourRect> fills;
    std::vector<Rect> boxes;
    std::size_t shownFills = 0, shownBoxes = 0;   // how many of them the window shows
    std::vector<Rect> clear;                       // boxes shown before the last clear

    // Past this many rectangles the list would cost more than the pixels: the pixels take over
    // until the next clear, and changes are copied from them.
    static constexpr std::size_t ListLimit = 1 << 16;
    bool pixelMode = false;
    std::vector<Rect> puts;
    std::vector<Rect> taken;   // what the last change handed out

    Surface surface;
    bool pixelsValid = false;
    // Boxes drawn into the surface since it was last all back colour; empty and true: unknown.
    std::vector<Rect> marks;
    bool marksOverflowed = true;
    COLORREF surfaceBack = 0;
};

}  // namespace platform
