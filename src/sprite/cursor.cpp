#include <cmath>

#include "platform/program.h"
#include "platform/user32.h"
#include "sprite/modSPRITE.h"
#include "sprite/nearest.h"

namespace modSPRITE {

int16_t CursorOverImage(const CursorGeometry& g) {
    const double tx = std::nearbyint(g.TwipsPerPixelX), ty = std::nearbyint(g.TwipsPerPixelY);
    if (tx == 0 || ty == 0) return 0;
    // The frame's side is half the difference in whole pixels, the remainder dropped toward zero; what
    // the height has beyond the drawing area and two sides is the caption.
    const int16_t border = Nearest(std::trunc(std::nearbyint(g.FormWidth / tx - g.ScaleWidth) / 2));
    const int16_t caption = Nearest(g.FormHeight / ty - g.ScaleHeight - int16_t(2 * border));
    const int16_t left = Nearest(g.FormLeft / tx + border + g.ImageLeft);
    const int16_t top = Nearest(g.FormTop / ty + border + caption + g.ImageTop);
    const bool across = g.CursorX > left && g.CursorX < left + g.ImageWidth;
    return across && g.CursorY > top && g.CursorY < top + g.ImageHeight ? -1 : 0;
}

int16_t IsCursorOverImage(platform::Form& form, platform::Control& image) {
    platform::POINTAPI cursor;
    platform::GetCursorPos(cursor);
    struct KeepScale {
        platform::Form& form;
        const int mode = form.ScaleMode();
        ~KeepScale() { form.ScaleMode(mode); }
    } keep{form};
    form.ScaleMode(platform::vbPixels);
    return CursorOverImage({cursor.x, cursor.y, platform::Screen::TwipsPerPixelX(), platform::Screen::TwipsPerPixelY(),
                            form.Left(), form.Top(), form.Width(), form.Height(), form.ScaleWidth(), form.ScaleHeight(),
                            image.Left(), image.Top(), image.Width(), image.Height()});
}

}  // namespace modSPRITE
