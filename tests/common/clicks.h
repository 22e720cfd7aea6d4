#pragma once
// What a click on each kind of control fires, the same on every backend: a form with one of each,
// and the table of what it records.
#include <string>
#include <vector>

#include "platform/forms.h"

class ClickForm : public platform::Form {
public:
    ClickForm()
        : Form({.Name = "frmCLICK", .Caption = "clicks", .ScaleMode = platform::vbPixels, .ClientWidth = 4500,
                .ClientHeight = 3000}) {
        comGO.OnClick = [this] { fired.push_back("comGO_Click"); };
        optA.OnClick = [this] { fired.push_back("optA_Click"); };
        optB.OnClick = [this] { fired.push_back("optB_Click"); };
    }

    platform::Label lblTEXT{*this, {.Name = "lblTEXT", .Left = 10, .Top = 10, .Width = 80, .Height = 20, .Caption = "text"}};
    platform::CommandButton comGO{*this, {.Name = "comGO", .Left = 100, .Top = 10, .Width = 80, .Height = 24, .Caption = "go"}};
    platform::Frame Frame1{*this, {.Name = "Frame1", .Left = 10, .Top = 50, .Width = 170, .Height = 90, .Caption = "mode"}};
    platform::OptionButton optA{Frame1, {.Name = "optA", .Left = 10, .Top = 25, .Width = 70, .Height = 20, .Caption = "a"}};
    platform::OptionButton optB{Frame1, {.Name = "optB", .Left = 10, .Top = 55, .Width = 70, .Height = 20, .Caption = "b"}};
    platform::PictureBox picBOX{*this, {.Name = "picBOX", .Left = 200, .Top = 10, .Width = 60, .Height = 40}};
    std::vector<std::string> fired;

protected:
    void Form_MouseUp(int, int, float, float) override { fired.push_back("Form_MouseUp"); }
};

// Where a control is clicked, from its left edge, halfway down: on an option button's mark.
constexpr int ClickX = 8;

struct ClickCase {
    const char* control;   // its name, clicked at ClickX with the left button
    std::vector<std::string> fired;
};

// Buttons fire their own Click; what takes no click passes the release on to the form.
inline const ClickCase ClickCases[] = {
    {"comGO", {"comGO_Click"}},
    {"optB", {"optB_Click"}},
    {"lblTEXT", {"Form_MouseUp"}},
    {"Frame1", {"Form_MouseUp"}},
    {"picBOX", {"Form_MouseUp"}},
};
