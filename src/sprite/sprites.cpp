#include <algorithm>
#include <cmath>

#include "sprite/modSPRITE.h"
#include "sprite/nearest.h"

namespace modSPRITE {

using platform::BitBlt;
using platform::PictureBox;

int16_t SpriteCount = 0;

namespace {

// Element n stands 1500 units below element 0 per sprite number, in plain arithmetic, so the column
// goes on past the 21st sprite.
PictureBox& NewElement(platform::Form& host, const char* array, int16_t n) {
    platform::PictureBoxArray& elements = host.ControlArray(array);
    PictureBox& element = elements.Load(n);
    element.Left(elements[0].Left());
    element.Top(elements[0].Top() + n * 1500.0);
    return element;
}

}  // namespace

void CreateSprite(Sprite& sprite, platform::Form& host, PictureBox& imageSource, PictureBox& maskSource,
                  PictureBox& target, int16_t margin) {
    const int16_t n = SpriteCount = int16_t(SpriteCount + 1);
    sprite.Number = n;
    PictureBox& image = NewElement(host, "picSpriteImage", n);
    image.Width(imageSource.Width());
    image.Height(imageSource.Height());
    image.Picture(imageSource.Picture());
    PictureBox& mask = NewElement(host, "picSpriteMask", n);
    mask.Width(imageSource.Width());
    mask.Height(imageSource.Height());
    mask.Picture(maskSource.Picture());
    image.Visible(true);
    mask.Visible(true);
    PictureBox& save = NewElement(host, "picSpriteSave", n);
    sprite.Margin = margin;
    sprite.ImageDC = image.hdc();
    sprite.PosX = 0;
    sprite.PosY = 0;
    sprite.ImageWidth = Nearest(image.Width());
    sprite.ImageHeight = Nearest(image.Height());
    sprite.MaskDC = mask.hdc();
    sprite.MaskWidth = Nearest(mask.Width());
    sprite.MaskHeight = Nearest(mask.Height());
    sprite.TargetDC = target.hdc();
    sprite.TargetWidth = Nearest(target.ScaleWidth());
    sprite.TargetHeight = Nearest(target.ScaleHeight());
    save.Width(mask.Width());
    save.Height(mask.Height());
    sprite.SaveDC = save.hdc();
    sprite.SaveWidth = Nearest(save.Width());
    sprite.SaveHeight = Nearest(save.Height());
    PictureBox& work = host.Controls<PictureBox>("picSpriteWork");
    sprite.WorkDC = work.hdc();
    sprite.WorkWidth = Nearest(work.Width());
    sprite.WorkHeight = Nearest(work.Height());
    sprite.Active = -1;
}

void BuildSpriteMask(platform::Form& host, int16_t n, COLORREF keyColour) {
    PictureBox& image = host.ControlArray("picSpriteImage")[n];
    const int kept = image.ScaleMode();
    image.ScaleMode(platform::vbPixels);
    const HDC imageDC = image.hdc();
    // Clears a key-coloured image pixel and gives the mask's colour for it.
    auto step = [&](int x, int y) -> COLORREF {
        if (platform::GetPixel(imageDC, x, y) != keyColour) return 0;
        platform::SetPixel(imageDC, x, y, 0);
        return 0x00FFFFFF;
    };
    // The mask is looked up where its first pixel is written, after the image's own pixel: an image
    // without pixels never needs one, and a missing mask fails with the scan's first step done. Each
    // row then asks for its device context afresh, so the row's scan makes no call.
    PictureBox* mask = nullptr;
    const int rows = int(std::nearbyint(image.ScaleHeight()));
    for (int y = 0; y < rows; ++y) {
        const int columns = int(std::nearbyint(image.ScaleWidth()));
        if (columns <= 0) continue;
        int x = 0;
        if (!mask) {
            const COLORREF first = step(0, y);
            mask = &host.ControlArray("picSpriteMask")[n];
            platform::SetPixel(mask->hdc(), 0, y, first);
            x = 1;
        }
        const HDC maskDC = mask->hdc();
        for (; x < columns; ++x) platform::SetPixel(maskDC, x, y, step(x, y));
    }
    image.ScaleMode(kept);
}

void DrawSpriteAt(platform::Form& host, Sprite& sprite, int16_t x, int16_t y) {
    if (sprite.Active != -1) return;
    sprite.PosX = x;
    sprite.PosY = y;
    int tx = sprite.PosX - BgOffsetX;
    if (tx < -sprite.ImageWidth) tx = int(std::nearbyint(tx + host.Controls<PictureBox>("picBGOriginal").Width()));
    int ty = sprite.PosY - BgOffsetY;
    if (ty < -sprite.ImageHeight) ty = int(std::nearbyint(ty + host.Controls<PictureBox>("picBGOriginal").Height()));
    BitBlt(sprite.TargetDC, tx, ty, sprite.MaskWidth, sprite.MaskHeight, sprite.MaskDC, 0, 0, platform::SRCAND);
    BitBlt(sprite.TargetDC, tx, ty, sprite.ImageWidth, sprite.ImageHeight, sprite.ImageDC, 0, 0, platform::SRCPAINT);
}

void MoveSpriteBy(platform::Form& host, Sprite& sprite, int16_t dx, int16_t dy) {
    // Past the 16-bit range a position stops at its end rather than jumping to the other.
    auto add = [](int16_t a, int16_t b) { return int16_t(std::clamp(a + b, -32768, 32767)); };
    DrawSpriteAt(host, sprite, add(sprite.PosX, dx), add(sprite.PosY, dy));
}

void CopySpriteSave(Sprite& sprite) {
    BitBlt(sprite.TargetDC, sprite.PosX, sprite.PosY, sprite.SaveWidth, sprite.SaveHeight, sprite.SaveDC, 0, 0,
           platform::SRCCOPY);
}

}  // namespace modSPRITE
