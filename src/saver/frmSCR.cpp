/*
 * Runs the snowfall in a borderless black window over the whole screen until the user stirs.
 * Loading seeds the random source, covers the screen and sets the density; each timer tick then
 * moves and draws the flakes. A released key or button, or repeated mouse movement, unloads the
 * form, which ends the program.
 */
#include "saver/frmSCR.h"

#include "platform/program.h"
#include "platform/user32.h"
#include "settings/modefile.h"

namespace {

platform::PointerImage InvisiblePointer() {
    return {.Width = 32, .Height = 32, .Pixels = std::vector(32 * 32, platform::TransparentPixel)};
}

}  // namespace

frmSCR::frmSCR()
    : Form({.Name = "frmSCR",
            .Caption = "Screen saver",
            .BorderStyle = platform::vbBSNone,
            .ShowInTaskbar = false,
            .BackColor = platform::vbBlack,
            .MousePointer = platform::vbCustom,
            .MouseIcon = InvisiblePointer(),
            .ScaleMode = platform::vbPixels,
            .AutoRedraw = true,
            .FillStyle = platform::vbFSSolid,
            .FillColor = platform::vbWhite,
            .KeyPreview = true,
            .Left = 1140,
            .Top = 1515,
            .ClientWidth = 6780,
            .ClientHeight = 5520,
            .ScreenSaver = true}) {
    timMAIN.OnTimer = [this] { timMAIN_Timer(); };
}

void frmSCR::Form_Load() {
    Snow.random.Randomize();
    Show();
    WindowState(platform::vbNormal);
    Refresh();
    Move(0, 0, platform::Screen::Width(), platform::Screen::Height());
    // The two flags make the zero position and size ignored, so the placement from Move stays.
    platform::SetWindowPos(hWnd(), platform::HWND_TOPMOST, 0, 0, 0, 0, platform::SWP_NOMOVE | platform::SWP_NOSIZE);
    // A stored 0 is not replaced by the default: it serves 0 * 50 = 0 slots, leaving the screen
    // black.
    Snow.SnowMode = ReadModeFile().value_or(DefaultSnowMode);
}

void frmSCR::timMAIN_Timer() {
    Snow.Tick(*this, int(ScaleWidth()), int(ScaleHeight()));
}

void frmSCR::Form_MouseMove(int, int, float x, float y) {
    if (Moves.Moved(x, y)) Unload();
}

void frmSCR::Form_MouseUp(int, int, float, float) { Unload(); }

void frmSCR::Form_KeyUp(int, int) { Unload(); }

void frmSCR::Form_Unload(int&) { platform::End(); }
