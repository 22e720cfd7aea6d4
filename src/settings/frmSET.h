/*
 * Lays out a dialog in which one of five option buttons picks the snow density. Loading selects
 * the button for the stored mode, and unloading writes the selection back and ends the program.
 * The controls are members built with their parent, so declaration order matters: Frame1 has to
 * come before the labels and buttons placed in it. The index of a button in optMODE is its mode
 * minus one.
 */
#pragma once
// The settings dialog: five snow densities, stored when the dialog closes.
#include <array>

#include "platform/forms.h"

class frmSET : public platform::Form {
public:
    frmSET();

protected:
    // A stored 5 selects index 4. A missing mode, 0 or a number above 5 selects index 2, the
    // middle density.
    void Form_Load() override;
    // Storing happens here and not in the click handler, so it belongs to the unloading itself.
    void Form_Unload(int& cancel) override;

private:
    // Just unloads the form, which leads to Form_Unload.
    void comOK_Click();

    // Static because the constructor calls it for the form's own font while the base class is
    // still being built, before the members exist.
    static platform::StdFont Gothic(double size, int weight) { return {"ＭＳ ゴシック", size, weight, 128}; }

    platform::Label lblTITLE{*this, {.Name = "lblTITLE", .Left = 0, .Top = 0, .Width = 5535, .Height = 240,
                                     .Caption = "雪が降るスクリーンセーバー", .Font = Gothic(12, 700),
                                     .Alignment = platform::vbCenter, .TabIndex = 0}};
    platform::CommandButton comOK{*this, {.Name = "comOK", .Left = 120, .Top = 2400, .Width = 5415, .Height = 495,
                                          .Caption = "OK", .TabIndex = 1}};
    platform::Frame Frame1{*this, {.Name = "Frame1", .Left = 120, .Top = 360, .Width = 5415, .Height = 1335,
                                   .Caption = "MODE", .Font = Gothic(11.25, 400), .TabIndex = 2}};
    // This label and the next form one phrase on two lines, at Top 240 and 480, above the first
    // button at Top 720. Label3 and Label4 do the same for the fifth button.
    platform::Label Label1{Frame1, {.Name = "Label1", .Left = 120, .Top = 240, .Width = 480, .Height = 240,
                                    .Caption = "雪が", .Font = Gothic(12, 400), .AutoSize = true, .TabIndex = 3}};
    platform::Label Label2{Frame1, {.Name = "Label2", .Left = 240, .Top = 480, .Width = 720, .Height = 240,
                                    .Caption = "少ない", .Font = Gothic(12, 400), .AutoSize = true, .TabIndex = 4}};
    platform::Label Label3{Frame1, {.Name = "Label3", .Left = 4320, .Top = 240, .Width = 480, .Height = 240,
                                    .Caption = "雪が", .Font = Gothic(12, 400), .AutoSize = true, .TabIndex = 6}};
    platform::Label Label4{Frame1, {.Name = "Label4", .Left = 4560, .Top = 480, .Width = 480, .Height = 240,
                                    .Caption = "多い", .Font = Gothic(12, 400), .AutoSize = true, .TabIndex = 7}};
    // The five buttons of one group, evenly spaced along the frame, without text. A screen reader
    // calls each by its place on the scale, and the two ends by the labels over them too.
    std::array<platform::OptionButton, 5> optMODE{{
        {Frame1, {.Name = "optMODE(0)", .Left = 360, .Top = 720, .Width = 255, .Height = 375, .TabIndex = 5,
                  .AccessibleName = "1 雪が少ない"}},
        {Frame1, {.Name = "optMODE(1)", .Left = 1440, .Top = 720, .Width = 255, .Height = 375, .TabIndex = 8,
                  .AccessibleName = "2"}},
        {Frame1, {.Name = "optMODE(2)", .Left = 2520, .Top = 720, .Width = 255, .Height = 375, .TabIndex = 9,
                  .AccessibleName = "3"}},
        {Frame1, {.Name = "optMODE(3)", .Left = 3600, .Top = 720, .Width = 255, .Height = 375, .TabIndex = 10,
                  .AccessibleName = "4"}},
        {Frame1, {.Name = "optMODE(4)", .Left = 4680, .Top = 720, .Width = 255, .Height = 375, .TabIndex = 11,
                  .AccessibleName = "5 雪が多い"}},
    }};
    // The colours hold blue in the high byte and red in the low one: 0x00800000 is a dark blue
    // ground, 0x00C0C000 a blue-green text.
    platform::Label Label5{*this, {.Name = "Label5", .Left = 120, .Top = 1920, .Width = 5415, .Height = 300,
                                   .Caption = "By Vesk", .Font = Gothic(12, 700), .Alignment = platform::vbCenter,
                                   .BorderStyle = platform::vbFixedSingle, .BackColor = 0x00800000,
                                   .ForeColor = 0x00C0C000, .TabIndex = 12}};
};
