#include "settings/frmSET.h"

#include "platform/program.h"
#include "settings/modefile.h"
#include "settings/snowflake_icon.h"

frmSET::frmSET()
    : Form({.Name = "frmSET",
            .Caption = "About.",
            .BorderStyle = platform::vbFixedSingle,
            .MinButton = false,
            .MaxButton = false,
            .ClientWidth = 5625,
            .ClientHeight = 3000,
            .Icon = {SnowflakeIcon32, SnowflakeIcon16},
            // The dialog's default font, which comOK uses: the same gothic face at the desktop's 9 points.
            .Font = Gothic(9, 400)}) {
    comOK.OnClick = [this] { comOK_Click(); };
}

void frmSET::Form_Load() {
    // Centred on the primary monitor: on a desktop of several, the middle of the whole may fall between two.
    Left(platform::Screen::PrimaryLeft() + (platform::Screen::PrimaryWidth() - Width()) / 2);
    Top(platform::Screen::PrimaryTop() + (platform::Screen::PrimaryHeight() - Height()) / 2);
    const int mode = ReadModeFile().value_or(0);
    optMODE[mode >= 1 && mode <= 5 ? mode - 1 : 2].Value(true);
}

void frmSET::comOK_Click() { Unload(); }

void frmSET::Form_Unload(int&) {
    WriteModeFile({optMODE[0].Value(), optMODE[1].Value(), optMODE[2].Value(), optMODE[3].Value(), optMODE[4].Value()});
    platform::End();
}
