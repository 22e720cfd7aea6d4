"""snowsaver-idle on sway: the idle protocol it offers, keys typed and the pointer moved."""

import unittest

from idlecompositor import WLPOINTER, IdleOnACompositor
from wayland import Pointer, Sway, available


@unittest.skipUnless(available("sway", "swaymsg", "wtype"), "needs sway and wtype")
class SwayIdleTest(IdleOnACompositor, unittest.TestCase):
    COMPOSITOR = Sway

    def inputs(self):
        pointer = Pointer(self.desktop, WLPOINTER)
        self.addCleanup(pointer.close)
        return (("a key", lambda: self.desktop.run("wtype", "x")),
                ("the pointer", lambda: pointer.move(3, 2)))


if __name__ == "__main__":
    unittest.main()
