#pragma once
// A host window for modSPRITE: a winter map that scrolls with the arrow keys and repeats without end,
// sprites bouncing over it, and a badge in the corner that shows the scroll position. It also says
// which picture the cursor is over, rings on a click, and shows the first lines of a text file.
#include <array>
#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "platform/gdi32.h"
#include "sprite/modSPRITE.h"

class frmDEMO : public platform::Form {
public:
    // The file that L shows: the argument text, or a file every system has when there is none.
    static std::string DefaultFile();
    explicit frmDEMO(std::string file = DefaultFile());

    static constexpr platform::COLORREF KeyColour = 0x00FF00FF;   // magenta: transparent in the sources
    static constexpr int16_t ScrollStep = 8;

    // A sprite, the picture box it was made from, and its step per tick.
    struct Mover {
        modSPRITE::Sprite Sprite;
        const char* Source;
        int16_t StepX, StepY;
    };
    std::array<Mover, 4> Movers{{
        {{}, "picBALL", 3, 2},
        {{}, "picSTAR", -2, 3},
        {{}, "picSNOWMAN", 2, -1},
        {{}, "picBALL", -4, -3},
    }};
    // Its save surface is the badge, copied to the view's corner each tick.
    modSPRITE::Sprite Badge{};
    // Arrow-key steps not yet scrolled; the next tick scrolls them.
    int16_t PendingX = 0, PendingY = 0;

protected:
    void Form_Load() override;
    void Form_KeyDown(int keyCode, int shift) override;
    void Form_MouseUp(int button, int shift, float x, float y) override;
    void Form_Unload(int& cancel) override;

private:
    void tmrFRAME_Timer();
    void ShowCursor();
    void ShowFile();
    void ShowBadge();
    void ShowMap();
    void ShowSheet();

    using ControlDesign = platform::ControlDesign;
    static ControlDesign Hidden(const char* name, double left, double top, double width, double height) {
        return {.Name = name, .Left = left, .Top = top, .Width = width, .Height = height,
                .ScaleMode = platform::vbPixels, .Visible = false};
    }
    static ControlDesign Source(const char* name, double left, double top, double width, double height) {
        return {.Name = name, .Left = left, .Top = top, .Width = width, .Height = height,
                .ScaleMode = platform::vbPixels};
    }

    platform::PictureBox picVIEW{*this, {.Name = "picVIEW", .Left = 12, .Top = 12, .Width = 484, .Height = 324,
                                         .BorderStyle = platform::vbFixedSingle, .ScaleMode = platform::vbPixels}};
    platform::PictureBox picMAP{*this, {.Name = "picMAP", .Left = 508, .Top = 12, .Width = 164, .Height = 124,
                                        .BorderStyle = platform::vbFixedSingle, .ScaleMode = platform::vbPixels}};
    // Each sprite's source, and its image and mask as BuildSpriteMask left them, one column each. The
    // sources themselves make the first column, so that the cursor test has them to find.
    platform::Label lblSOURCE{*this, {.Name = "lblSOURCE", .Left = 508, .Top = 148, .Width = 54, .Height = 16,
                                      .Caption = "source", .Alignment = platform::vbCenter, .ForeColor = 0x00C8B4A0}};
    platform::Label lblIMAGE{*this, {.Name = "lblIMAGE", .Left = 562, .Top = 148, .Width = 54, .Height = 16,
                                     .Caption = "image", .Alignment = platform::vbCenter, .ForeColor = 0x00C8B4A0}};
    platform::Label lblMASK{*this, {.Name = "lblMASK", .Left = 616, .Top = 148, .Width = 54, .Height = 16,
                                    .Caption = "mask", .Alignment = platform::vbCenter, .ForeColor = 0x00C8B4A0}};
    platform::PictureBox picBALL{*this, Source("picBALL", 519, 172, 32, 32)};
    platform::PictureBox picSTAR{*this, Source("picSTAR", 519, 216, 32, 32)};
    platform::PictureBox picSNOWMAN{*this, Source("picSNOWMAN", 521, 256, 28, 40)};
    platform::PictureBox picSHEET{*this, {.Name = "picSHEET", .Left = 562, .Top = 166, .Width = 108, .Height = 134,
                                          .ScaleMode = platform::vbPixels}};
    platform::Label lblCURSOR{*this, {.Name = "lblCURSOR", .Left = 508, .Top = 312, .Width = 164, .Height = 20,
                                      .Caption = "Cursor over: nothing", .ForeColor = 0x00F0E6DC}};
    platform::Label lblFILETITLE{*this, {.Name = "lblFILETITLE", .Left = 12, .Top = 346, .Width = 660, .Height = 18,
                                         .ForeColor = 0x00C8B4A0}};
    platform::Label lblFILE{*this, {.Name = "lblFILE", .Left = 28, .Top = 364, .Width = 644, .Height = 52,
                                    .ForeColor = 0x00F0E6DC}};
    platform::Label lblHINT{*this, {.Name = "lblHINT", .Left = 12, .Top = 422, .Width = 660, .Height = 20,
                                    .Caption = "Arrow keys scroll the endless map; a click rings, higher to the right; "
                                               "L reads the file; Escape quits.",
                                    .ForeColor = 0x00C8B4A0}};

    // What the library addresses by name: all hidden.
    platform::PictureBox picBGOriginal{*this, Hidden("picBGOriginal", 700, 0, 640, 480)};
    platform::PictureBoxArray picSpriteImage{*this, Hidden("picSpriteImage", 700, 500, 32, 32)};
    platform::PictureBoxArray picSpriteMask{*this, Hidden("picSpriteMask", 740, 500, 32, 32)};
    platform::PictureBoxArray picSpriteSave{*this, Hidden("picSpriteSave", 780, 500, 32, 32)};
    platform::PictureBox picSpriteWork{*this, Hidden("picSpriteWork", 820, 500, 64, 64)};
    platform::PictureBox picBADGE{*this, Hidden("picBADGE", 820, 600, 82, 18)};

    platform::Timer tmrFRAME{*this, {.Name = "tmrFRAME", .Interval = 30, .Enabled = true}};

    platform::Surface mapBase;   // the background at a quarter of its size
    std::string file;
};
