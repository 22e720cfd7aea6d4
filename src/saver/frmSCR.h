/*
 * Declares the form that owns the flake state and the move detector, and drives both from its
 * window and timer events.
 */
#pragma once
// The full-screen snowfall window.
#include <cstdint>

#include "platform/forms.h"
#include "saver/snowfall.h"
#include "saver/snowstate.h"

class frmSCR : public platform::Form {
public:
    frmSCR();

    SnowfallState Snow;
    MoveDetector Moves;

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    void Form_KeyUp(int keyCode, int shift) override;
    void Form_MouseUp(int button, int shift, float x, float y) override;
    void Form_MouseMove(int button, int shift, float x, float y) override;

private:
    void timMAIN_Timer();

    // Declared after Snow, so it is destroyed before the state its handler uses.
    platform::Timer timMAIN{*this, TickTimer};
};
