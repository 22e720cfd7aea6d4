/*
 * Paints the artwork and builds the sprites once at load, then redraws the whole view on every
 * timer tick. Key handlers only add to a pending scroll; the tick applies it, moves each sprite
 * with a bounce at the background's edges, and then refreshes the badge, the small map and the
 * cursor label. The badge and the map both read the scroll offsets held in modSPRITE, so they are
 * drawn after the scroll. Reading the text file and ringing on a click happen directly in their
 * event handlers, outside the tick.
 */
#include "frmDEMO.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "artwork.h"
#include "platform/program.h"

using platform::COLORREF;
using platform::Surface;
using artwork::Rgb;

namespace {

constexpr int vbKeyEscape = 27, vbKeyLeft = 37, vbKeyUp = 38, vbKeyRight = 39, vbKeyDown = 40, vbKeyL = 76;

// Pads with blanks on the left to three characters: 8 becomes two blanks and "8", while 1234 stays
// as it is. The size test comes first because 3 - digits.size() is unsigned and would wrap for
// longer text.
std::string Padded(int value) {
    std::string digits = std::to_string(value);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits;
}

// The step that keeps a sprite inside the span: reversed when the next one would leave it.
int16_t Bounce(int16_t position, int16_t step, int16_t size, double span) {
    // Touching the edge is allowed. With size 32 and span 640, position 605 and step 3 give 608 +
    // 32 = 640 and the step stays; from 606 the sum is 641 and the step becomes -3.
    const int next = position + step;
    return next < 0 || next + size > span ? int16_t(-step) : step;
}


// Where each sprite starts, in background coordinates, in the order of frmDEMO::Movers.
constexpr int16_t Starts[][2] = {{60, 40}, {300, 120}, {180, 220}, {400, 60}};

}  // namespace

std::string frmDEMO::DefaultFile() {
    const std::string argument = platform::Command();
    return argument.empty() ? "/etc/os-release" : argument;
}

frmDEMO::frmDEMO(std::string file)
    : Form({.Name = "frmDEMO",
            .Caption = "modSPRITE demo",
            .BorderStyle = platform::vbFixedSingle,
            .MaxButton = false,
            .BackColor = Rgb(34, 40, 52),
            .ScaleMode = platform::vbPixels,
            .KeyPreview = true,
            .ClientWidth = 684 * platform::Screen::TwipsPerPixelX(),
            .ClientHeight = 448 * platform::Screen::TwipsPerPixelY()}),
      mapBase(160, 120),
      file(std::move(file)) {
    tmrFRAME.OnTimer = [this] { tmrFRAME_Timer(); };
    // The parameter of the same name has been moved from by now, so the text must come from the
    // member.
    lblFILETITLE.Caption("Press L to read the first lines of " + this->file + ".");
}

void frmDEMO::Form_Load() {
    Left((platform::Screen::Width() - Width()) / 2);
    Top((platform::Screen::Height() - Height()) / 2);
    // The order matters from here on: the small map is made from the painted background, and the
    // masks from the painted pictures.
    artwork::PaintBackground(picBGOriginal.Image());
    artwork::PaintMap(mapBase, picBGOriginal.Image());
    artwork::PaintBall(picBALL.Image(), KeyColour);
    artwork::PaintStar(picSTAR.Image(), KeyColour);
    artwork::PaintSnowman(picSNOWMAN.Image(), KeyColour);
    artwork::PaintPlate(picBADGE.Image());
    for (Mover& m : Movers) {
        // Looked up by control name, so each Source in Movers must match the Name of a picture
        // box.
        platform::PictureBox& source = Controls<platform::PictureBox>(m.Source);
        // The mask is rebuilt from the image's key colour, so the image serves as the mask source too.
        modSPRITE::CreateSprite(m.Sprite, *this, source, source, picVIEW, 0);
        modSPRITE::BuildSpriteMask(*this, m.Sprite.Number, KeyColour);
    }
    // The badge gets no mask, since ShowBadge copies its plate as a full rectangle.
    modSPRITE::CreateSprite(Badge, *this, picBADGE, picBADGE, picVIEW, 0);
    // The save surface is copied where the record says, unscrolled: so the badge stays in the corner.
    Badge.PosX = 6;
    Badge.PosY = 6;
    ShowSheet();
    modSPRITE::ScrollBackground(picVIEW, picBGOriginal, 0, 0);
    for (std::size_t i = 0; i < Movers.size(); ++i)
        modSPRITE::DrawSpriteAt(*this, Movers[i].Sprite, Starts[i][0], Starts[i][1]);
    ShowBadge();
    ShowMap();
}

void frmDEMO::tmrFRAME_Timer() {
    // The whole view is redrawn, which erases the sprites where they were.
    modSPRITE::ScrollBackground(picVIEW, picBGOriginal, PendingX, PendingY);
    // Without the reset, one key press would go on scrolling at every tick.
    PendingX = PendingY = 0;
    for (Mover& m : Movers) {
        // Each axis turns by itself, and the reversed step is stored, so the sprite keeps its new
        // direction on later ticks.
        m.StepX = Bounce(m.Sprite.PosX, m.StepX, m.Sprite.ImageWidth, picBGOriginal.ScaleWidth());
        m.StepY = Bounce(m.Sprite.PosY, m.StepY, m.Sprite.ImageHeight, picBGOriginal.ScaleHeight());
        modSPRITE::MoveSpriteBy(*this, m.Sprite, m.StepX, m.StepY);
    }
    // Drawn after the sprites, so that one passing through the corner goes under the badge.
    ShowBadge();
    ShowMap();
    ShowCursor();
}

void frmDEMO::ShowCursor() {
    // The last match in this order wins.
    const std::pair<platform::Control*, const char*> images[] = {
        {&picVIEW, "the view"}, {&picBALL, "the ball"}, {&picSTAR, "the star"}, {&picSNOWMAN, "the snowman"}};
    const char* over = "nothing";
    for (const auto& [image, name] : images)
        if (modSPRITE::IsCursorOverImage(*this, *image)) over = name;
    const std::string caption = std::string("Cursor over: ") + over;
    // This runs at every tick, so the label is set only when its text changes.
    if (lblCURSOR.Caption() != caption) lblCURSOR.Caption(caption);
}

void frmDEMO::ShowFile() {
    lblFILETITLE.Caption("The first lines of " + file + ":");
    std::string text;
    if (!modSPRITE::ReadWholeFile(file, text)) {
        lblFILE.Caption("cannot read " + file);
        return;
    }
    std::string lines;
    std::size_t start = 0;
    for (int n = 0; n < 3 && start < text.size(); ++n) {
        // The last line may have no newline: find then gives npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        // Lines ending in CR LF lose the CR too: "a\r\nb" shows as "a" and "b".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines += (n ? "\n" : "") + line;
        start = end + 1;
    }
    // Tests the text and not the lines, because a file holding just a newline also leaves lines
    // empty.
    lblFILE.Caption(text.empty() ? file + " is empty" : lines);
}

void frmDEMO::ShowBadge() {
    // A fresh plate covers the position written at the last tick before the new one is drawn.
    platform::BitBlt(Badge.SaveDC, 0, 0, Badge.SaveWidth, Badge.SaveHeight, Badge.ImageDC, 0, 0, platform::SRCCOPY);
    std::string position = "X";   // built in steps: GCC 12 warns falsely on a chain of + here
    position += Padded(modSPRITE::BgOffsetX);
    position += " Y";
    position += Padded(modSPRITE::BgOffsetY);
    artwork::Text(Badge.SaveDC, 6, 4, position);
    modSPRITE::CopySpriteSave(Badge);
}

// The whole background small, the part in view framed, and a dot for each sprite.
void frmDEMO::ShowMap() {
    const int w = mapBase.Width(), h = mapBase.Height();
    // One scale serves both axes, so the map must keep the background's proportions: 640 by 480
    // against 160 by 120 gives 4.
    const double scale = picBGOriginal.ScaleWidth() / w;
    platform::BitBlt(picMAP.hdc(), 0, 0, w, h, mapBase.hdc(), 0, 0, platform::SRCCOPY);
    auto put = [&](int x, int y, COLORREF c) { artwork::PutWrapped(picMAP.Image(), x, y, c); };
    const int left = int(modSPRITE::BgOffsetX / scale), top = int(modSPRITE::BgOffsetY / scale);
    // The last column inside the frame, hence the -1: a view 480 wide at offset 40 covers columns
    // 10 to 129. Near the background's end the frame can run past the map, so its pixels go
    // through PutWrapped.
    const int right = left + int(picVIEW.ScaleWidth() / scale) - 1;
    const int bottom = top + int(picVIEW.ScaleHeight() / scale) - 1;
    // Two nested outlines, the dark one outside and the yellow one a pixel further in.
    for (int inset = 0; inset < 2; ++inset) {
        const COLORREF c = inset ? Rgb(255, 214, 0) : Rgb(20, 24, 36);
        for (int x = left + inset; x <= right - inset; ++x) put(x, top + inset, c), put(x, bottom - inset, c);
        for (int y = top + inset; y <= bottom - inset; ++y) put(left + inset, y, c), put(right - inset, y, c);
    }
    for (const Mover& m : Movers) {
        // The sprite's centre in map pixels: a 32-pixel sprite at 60 gives (60 + 16) / 4 = 19.
        const int x = int((m.Sprite.PosX + m.Sprite.ImageWidth / 2) / scale);
        const int y = int((m.Sprite.PosY + m.Sprite.ImageHeight / 2) / scale);
        const platform::HDC source = Controls<platform::PictureBox>(m.Source).hdc();
        // The dot takes its colour from the source picture, just up and left of the centre.
        const COLORREF c = platform::GetPixel(source, m.Sprite.ImageWidth / 2 - 2, m.Sprite.ImageHeight / 2 - 2);
        // Five by five pixels: the inner three by three in the sprite's colour, the ring around it
        // dark.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                put(x + dx, y + dy, std::max(std::abs(dx), std::abs(dy)) < 2 ? c : Rgb(20, 24, 36));
    }
}

// One row per source, beside it: the image and mask of the first sprite made from it.
void frmDEMO::ShowSheet() {
    const char* sources[] = {"picBALL", "picSTAR", "picSNOWMAN"};
    for (int row = 0; row < 3; ++row) {
        // The result is used without a test against end(), so every name in sources must occur in
        // Movers.
        const Mover& m = *std::find_if(Movers.begin(), Movers.end(),
                                       [&](const Mover& each) { return std::string(each.Source) == sources[row]; });
        const modSPRITE::Sprite& s = m.Sprite;
        // Centres the picture in a cell of 54 by 44. A 32 by 32 star in row 1 lands at x = 11, y =
        // 44 + 6 = 50, level with its source box on the form.
        const int x = (54 - s.ImageWidth) / 2, y = row * 44 + (44 - s.ImageHeight) / 2;
        const platform::HDC columns[] = {s.ImageDC, s.MaskDC};
        for (int column = 0; column < 2; ++column)
            platform::BitBlt(picSHEET.hdc(), column * 54 + x, y, s.ImageWidth, s.ImageHeight, columns[column], 0, 0,
                             platform::SRCCOPY);
    }
}

void frmDEMO::Form_KeyDown(int keyCode, int) {
    switch (keyCode) {
    // Presses between two ticks add up: three to the right make 24 pixels in one scroll.
    case vbKeyLeft: PendingX = int16_t(PendingX - ScrollStep); break;
    case vbKeyRight: PendingX = int16_t(PendingX + ScrollStep); break;
    case vbKeyUp: PendingY = int16_t(PendingY - ScrollStep); break;
    case vbKeyDown: PendingY = int16_t(PendingY + ScrollStep); break;
    case vbKeyL: ShowFile(); break;
    case vbKeyEscape: Unload(); break;
    default: break;
    }
}

void frmDEMO::Form_MouseUp(int, int, float x, float) {
    modSPRITE::PlayWaveFromMemory(artwork::Ding(artwork::NoteAt(x, ScaleWidth())));
}

// Escape reaches this through Unload, so ending the program is left to this one place.
void frmDEMO::Form_Unload(int&) { platform::End(); }
