#pragma once
// The full-screen snowfall window.
#include <cstdint>

#include "platform/forms.h"
#include "platform/random.h"
#include "saver/snowfall.h"

class frmSCR : public platform::Form {
public:
    frmSCR();

    FlakeField Flakes{};
    uint8_t SnowMode = 0;
    MoveDetector Moves;

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    void Form_KeyUp(int keyCode, int shift) override;
    void Form_MouseUp(int button, int shift, float x, float y) override;
    void Form_MouseMove(int button, int shift, float x, float y) override;

private:
    void timMAIN_Timer();

    platform::Timer timMAIN{*this, {.Name = "timMAIN", .Interval = 1, .Enabled = true}};
    platform::Random random;
};
