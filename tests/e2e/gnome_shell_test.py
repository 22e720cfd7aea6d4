"""The saver's surfaces and the program on GNOME Shell, on its x11 backend with two outputs and no
layer shell."""

import unittest

from wayland import GnomeShell, available
from waylandtest import OnASeat, ProgramOnASeat, ProgramOnSway


@unittest.skipUnless(available("gnome-shell", "dbus-daemon", "gdbus", "weston-terminal", "xdotool", "xset"),
                     "needs GNOME Shell")
class GnomeShellTest(OnASeat, unittest.TestCase):
    COMPOSITOR, SURFACE = GnomeShell, "toplevel"


@unittest.skipUnless(available("gnome-shell", "dbus-daemon", "gdbus", "xdotool", "xset"), "needs GNOME Shell")
class ProgramOnGnomeShellTest(ProgramOnASeat, ProgramOnSway):
    COMPOSITOR = GnomeShell


if __name__ == "__main__":
    unittest.main()
