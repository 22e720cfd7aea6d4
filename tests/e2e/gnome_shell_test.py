"""The saver's surfaces and the program on GNOME Shell, on its x11 backend with two outputs and no
layer shell."""

import os
import re
import signal
import subprocess
import unittest

from programs import REPO
from users import give_to_unprivileged
from wayland import GnomeShell, available
from waylandtest import OnASeat, ProgramOnASeat, ProgramOnSway


@unittest.skipUnless(available("gnome-shell", "dbus-daemon", "gdbus", "weston-terminal", "xdotool", "xset"),
                     "needs GNOME Shell")
class GnomeShellTest(OnASeat, unittest.TestCase):
    COMPOSITOR, SURFACE = GnomeShell, "toplevel"


@unittest.skipUnless(available("gnome-shell", "dbus-daemon", "gdbus", "xdotool", "xset"), "needs GNOME Shell")
class ProgramOnGnomeShellTest(ProgramOnASeat, ProgramOnSway):
    COMPOSITOR = GnomeShell

    def test_the_readmes_loop_starts_the_saver_when_idle_and_a_key_ends_it(self):
        with open(os.path.join(REPO, "README.md")) as f:
            loop = re.search(r"^(while sleep 10; do\n.*?\ndone)\n", f.read(), re.M | re.S)
        self.assertIsNotNone(loop, "the README's GNOME loop")
        # Its times shortened to seconds; it runs on the session's bus, which lets in its user only.
        loop = loop.group(1).replace("sleep 10", "sleep 1").replace("300000", "2000")
        loop = loop.replace("snowsaver /s", f"{self.exe} /s")
        give_to_unprivileged(self.work, self.exe)
        watcher = subprocess.Popen(self.desktop.as_its_user(["sh", "-c", loop]), env=self.desktop.bus_env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: (os.killpg(watcher.pid, signal.SIGKILL), watcher.wait()))
        self.assertIdleStartEndedByAKey(watcher)


if __name__ == "__main__":
    unittest.main()
