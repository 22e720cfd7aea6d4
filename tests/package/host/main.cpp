// A host of the library, built against it as another project would: a sprite drawn on a form that
// is never shown. Exits 0 when the sprite's one opaque pixel reached the target.
#include "platform/application.h"
#include "platform/forms.h"
#include "sprite/modSPRITE.h"

namespace {

// A COLORREF keeps red in its low byte, so 0x0000FF is red and 0xFF00FF magenta.
constexpr platform::COLORREF Key = 0xFF00FF, Red = 0x0000FF;

platform::ControlDesign Box(const char* name, double left, double size) {
    return {.Name = name, .Left = left, .Width = size, .Height = size, .ScaleMode = platform::vbPixels};
}

// The Form base is constructed before the members, so each box can be handed *this as its parent.
class frmHOST : public platform::Form {
public:
    frmHOST() : Form({.Name = "frmHOST", .ScaleMode = platform::vbPixels}) {}
    platform::PictureBox picTarget{*this, Box("picTarget", 0, 32)};
    platform::PictureBox picSource{*this, Box("picSource", 40, 4)};
    platform::PictureBox picBGOriginal{*this, Box("picBGOriginal", 0, 32)};
    platform::PictureBoxArray picSpriteImage{*this, Box("picSpriteImage", 50, 4)};
    platform::PictureBoxArray picSpriteMask{*this, Box("picSpriteMask", 60, 4)};
    platform::PictureBoxArray picSpriteSave{*this, Box("picSpriteSave", 70, 4)};
    platform::PictureBox picSpriteWork{*this, Box("picSpriteWork", 80, 8)};
};

// Failure until HostMain has compared the pixel, so a run that ends before that does not count as
// success.
int status = 1;

void HostMain() {
    auto& host = platform::NewForm<frmHOST>();
    // Fills the 4 × 4 source with the key colour except for one red pixel at 1, 2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) platform::SetPixel(host.picSource.hdc(), x, y, x == 1 && y == 2 ? Red : Key);
    modSPRITE::Sprite sprite{};
    modSPRITE::CreateSprite(sprite, host, host.picSource, host.picSource, host.picTarget, 0);
    modSPRITE::BuildSpriteMask(host, sprite.Number, Key);
    modSPRITE::DrawSpriteAt(host, sprite, 10, 10);
    // Drawn at 10, 10, the source's pixel at 1, 2 lands at 10 + 1 = 11, 10 + 2 = 12.
    status = platform::GetPixel(host.picTarget.hdc(), 11, 12) == Red ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv, "host");
    app.Run(HostMain);
    return status;
}
