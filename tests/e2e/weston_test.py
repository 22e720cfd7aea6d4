"""The saver's surfaces and the program on weston, on its x11 backend with one output and no layer
shell."""

import os
import shutil
import subprocess
import unittest

from pictures import only_snow
from poll import poll
from programs import built
from wayland import Weston, available
from waylandtest import OnASeat, ProgramOnASeat, ProgramOnSway


@unittest.skipUnless(available("weston", "weston-terminal", "xdotool", "xset"), "needs weston")
class WestonTest(OnASeat, unittest.TestCase):
    """Without the layer shell, and with a panel, which the saver's fullscreen window covers."""
    COMPOSITOR, SURFACE = Weston, "toplevel"

    def test_the_saver_itself_covers_the_output(self):
        exe = os.path.join(self.desktop.home, "snowsaver")
        shutil.copy(built("SNOWSAVER", "bin/snowsaver"), exe)
        saver = subprocess.Popen([exe, "/s"], env=self.desktop.env(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (saver.kill(), saver.wait()))
        self.assertTrue(poll(lambda: all(map(only_snow, self.censuses())), 10), self.censuses())


@unittest.skipUnless(available("weston", "xdotool", "xset"), "needs weston")
class ProgramOnWestonTest(ProgramOnASeat, ProgramOnSway):
    COMPOSITOR = Weston


if __name__ == "__main__":
    unittest.main()
