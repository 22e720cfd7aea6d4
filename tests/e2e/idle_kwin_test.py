"""snowsaver-idle on KWin, on the seat of its Xvfb."""

import unittest

from idlecompositor import IdleOnACompositor
from wayland import KWin, available


@unittest.skipUnless(available("kwin_wayland", "dbus-daemon", "xdotool", "xset"), "needs KWin")
class KWinIdleTest(IdleOnACompositor, unittest.TestCase):
    COMPOSITOR = KWin

    def inputs(self):
        return (("a key", lambda: self.desktop.xdotool("key", "shift")),
                ("the pointer", lambda: self.desktop.xdotool("mousemove_relative", "--", "3", "2")))


if __name__ == "__main__":
    unittest.main()
