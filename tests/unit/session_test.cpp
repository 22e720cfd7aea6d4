/*
 * Checks which display Choose picks from Qt's platform string and two flags, for a compositor that
 * answers and for an X display. With an empty string the flags decide, Wayland first. A string
 * that names a platform rules alone: "wayland" without a compositor gives None even though an X
 * display is there.
 */
#include "platform/native/display.h"

#include <gtest/gtest.h>

namespace {

using platform::display::Choose;
using platform::display::Display;

TEST(Session, WaylandWheneverItsCompositorAnswersUnlessTheUserAsksOtherwise) {
    struct Case {
        const char* qtPlatform;
        bool compositor, xDisplay;
        Display want;
    } cases[] = {
        {"", true, true, Display::Wayland},    // both: the native path, where the keys are kept
        {"", true, false, Display::Wayland},
        {"", false, true, Display::X11},       // a stale WAYLAND_DISPLAY
        {"", false, false, Display::None},
        {"xcb", true, true, Display::X11},     // the user's word
        {"xcb:display=:1", true, false, Display::X11},
        {"wayland", true, true, Display::Wayland},
        {"wayland", false, true, Display::None},
        {"offscreen", true, true, Display::Named},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Choose(c.qtPlatform, c.compositor, c.xDisplay), c.want)
            << "'" << c.qtPlatform << "' " << c.compositor << c.xDisplay;
}

}  // namespace
