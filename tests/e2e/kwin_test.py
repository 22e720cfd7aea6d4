"""The saver's surfaces and the program on KWin, on its x11 backend with two outputs and the layer shell."""

import unittest

from wayland import KWin, available
from waylandtest import OnASeat, ProgramOnASeat, ProgramOnSway, readmes_swayidle_line


@unittest.skipUnless(available("kwin_wayland", "dbus-daemon", "weston-terminal", "xdotool", "xset"), "needs KWin")
class KWinTest(OnASeat, unittest.TestCase):
    COMPOSITOR, SURFACE = KWin, "layer"


@unittest.skipUnless(available("kwin_wayland", "dbus-daemon", "xdotool", "xset", "swayidle"), "needs KWin")
class ProgramOnKWinTest(ProgramOnASeat, ProgramOnSway):
    COMPOSITOR = KWin

    def test_the_readmes_swayidle_line_starts_the_saver_when_idle_and_a_key_ends_it(self):
        self.assertIdleStartEndedByAKey(readmes_swayidle_line(self, self.exe, 1, self.desktop.env()))


if __name__ == "__main__":
    unittest.main()
