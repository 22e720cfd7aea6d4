"""snowsaver-idle on GNOME Shell, which counts the idle time in Mutter's idle monitor: input on the
seat of its Xvfb, a stand-in gnome-session on its bus for the inhibits (gnome-session does not run
headless), its idle delay in the session's keyfile settings, and its overview."""

import os
import select
import shutil
import subprocess
import time
import unittest

from idlecompositor import TESTS, IdleOnADesktop
from poll import poll
from users import give_to_unprivileged
from wayland import GnomeShell, available

INHIBITOR = os.environ.get("INHIBITOR") or os.path.join(TESTS, "inhibitor")


class SessionManager:
    """The inhibitor tool serving org.gnome.SessionManager, as the desktop's user."""

    def __init__(self, desktop, tool):
        self.proc = subprocess.Popen(desktop.as_its_user([tool]), env=desktop.bus_env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        if self.ask("session") != "ok":
            raise RuntimeError("the stand-in gnome-session took no name")

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        if not select.select([self.proc.stdout], [], [], 10)[0]:
            raise AssertionError(f"no answer to {line!r}")
        return self.proc.stdout.readline().strip()

    def end(self):
        self.proc.stdin.close()
        self.proc.wait(5)
        self.proc.stdout.close()


@unittest.skipUnless(available("gnome-shell", "dbus-daemon", "gdbus", "gsettings", "xdotool", "xset"),
                     "needs GNOME Shell")
class GnomeIdleTest(IdleOnADesktop, unittest.TestCase):
    COMPOSITOR = GnomeShell

    def setUp(self):
        super().setUp()
        # The bus lets in the desktop's user only, who runs the tool from here.
        self.inhibitor = os.path.join(self.work, "inhibitor")
        shutil.copy(INHIBITOR, self.inhibitor)
        give_to_unprivileged(self.inhibitor)

    def watch(self, *args, env=None):
        # On the shell's bus, its settings the session's keyfile, as the shell's are.
        bus = self.desktop.bus_env()["DBUS_SESSION_BUS_ADDRESS"]
        return super().watch(*args, env={"DBUS_SESSION_BUS_ADDRESS": bus, "GSETTINGS_BACKEND": "keyfile", **(env or {})})

    def inputs(self):
        return (("a key", lambda: self.desktop.xdotool("key", "shift")),
                ("the pointer", lambda: self.desktop.xdotool("mousemove_relative", "--", "3", "2")))

    def session_manager(self):
        manager = SessionManager(self.desktop, self.inhibitor)
        self.addCleanup(manager.end)
        return manager

    def test_an_idle_inhibitor_holds_the_saver_off_and_the_idle_time_counts_from_its_end(self):
        manager = self.session_manager()
        self.assertEqual(manager.ask("hold 8"), "ok")
        watcher = self.watch("--seconds", "2")
        self.assertIsNone(poll(self.starts, 7), "a saver while the session was inhibited")
        self.assertEqual(manager.ask("asked"), "8", "asked of other actions than idling")
        self.assertEqual(manager.ask("release"), "ok")
        released = time.time()
        self.assertTrue(poll(self.starts, 6), self.stderr(watcher))
        self.assertGreater(self.starts()[0][0] - released, 1.5, "the idle time not counted from the inhibit's end")

    def test_an_inhibitor_of_other_actions_holds_nothing(self):
        manager = self.session_manager()
        self.assertEqual(manager.ask("hold 4"), "ok")   # suspending, as a download holds it
        watcher = self.watch("--seconds", "2")
        self.assertTrue(poll(self.starts, 6), self.stderr(watcher))

    def test_takes_the_idle_delay_the_user_set_without_seconds(self):
        keyfile = os.path.join(self.desktop.runtime, ".config", "glib-2.0", "settings", "keyfile")
        with open(keyfile, "a") as f:
            f.write("[org/gnome/desktop/session]\nidle-delay=uint32 3\n")
        watcher = self.watch()
        self.assertTrue(poll(self.starts, 8), self.stderr(watcher))
        self.assertGreater(self.starts()[0][0] - watcher.started, 2.5, "started before the idle delay")

    def test_closes_the_overview_before_the_saver_starts(self):
        self.desktop.eval("Main.overview.show()")
        self.assertTrue(poll(lambda: self.desktop.eval("Main.overview.visible") == "true", 5))
        self.hold()
        watcher = self.watch("--seconds", "2")
        self.assertTrue(poll(self.starts, 6), self.stderr(watcher))
        # Asked to close before the saver starts; the shell hides it on its next frame.
        self.assertTrue(poll(lambda: self.desktop.eval("Main.overview.visible") == "false", 2), "the overview stayed")


if __name__ == "__main__":
    unittest.main()
