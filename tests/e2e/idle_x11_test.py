"""snowsaver-idle on a plain X server: it starts the saver when the server's screen-saver timer runs
out, which input resets; it starts no second one while one runs, none where xscreensaver has marked
the screen, and it puts the server's settings back when it ends."""

import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from idlewatch import StandIn, start_watcher
from poll import poll
from programs import executable, only_on_linux
from xclient import XClient
from xvfb import Xvfb


@only_on_linux("the idle watch is the Linux desktops' program")
class IdleOnX11(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb(640, 480)
        self.addCleanup(self.xvfb.stop)
        self.saver = StandIn()
        self.addCleanup(shutil.rmtree, self.saver.folder, True)
        # No session bus: the plain X server's watch alone.
        self.env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(DISPLAY=self.xvfb.name, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/no-bus")

    def watch(self, *arguments, saver=None, **env):
        watcher = start_watcher([*arguments, "--saver", saver or self.saver.path], {**self.env, **env},
                                self.saver.folder)
        self.addCleanup(watcher.kill)
        return watcher

    def xset(self, *arguments):
        return subprocess.run(["xset", *arguments], env=self.env, check=True, capture_output=True, text=True).stdout

    def settings(self):
        text = self.xset("q")
        blanking = re.search(r"prefer blanking:\s+(\w+)\s+allow exposures:\s+(\w+)", text)
        timeout = re.search(r"timeout:\s+(\d+)\s+cycle:\s+(\d+)", text)
        return blanking.groups() + timeout.groups()

    def move_pointer(self, x):
        subprocess.run(["xdotool", "mousemove", str(x), "100"], env=self.env, check=True)

    def test_starts_the_saver_after_the_idle_time_and_again_after_its_end(self):
        watcher = self.watch("--seconds", "3")
        self.assertTrue(poll(lambda: self.saver.starts(), 6), watcher.stderr())
        first = self.saver.starts()[0]
        self.assertEqual(first[1], "/s")
        self.assertGreaterEqual(first[0] - watcher.started, 2.5)
        # The stand-in ends after a second; the count starts again from there.
        self.assertTrue(poll(lambda: len(self.saver.starts()) >= 2, 6), watcher.stderr())
        self.assertGreaterEqual(self.saver.starts()[1][0] - first[0], 1 + 2.5)
        self.assertTrue(watcher.running())
        self.assertEqual(watcher.stderr(), "")

    def test_input_holds_the_saver_off(self):
        self.watch("--seconds", "3")
        until = time.monotonic() + 7
        x = 10
        while time.monotonic() < until:
            x = 20 if x == 10 else 10
            self.move_pointer(x)
            time.sleep(0.5)
        self.assertEqual(self.saver.starts(), [])
        stopped = time.time()
        self.assertTrue(poll(lambda: self.saver.starts(), 6))
        self.assertGreaterEqual(self.saver.starts()[0][0] - stopped, 2.5)

    def test_starts_no_second_saver_while_one_runs(self):
        self.watch("--seconds", "2", STAND_IN_SECONDS="6")
        self.assertTrue(poll(lambda: self.saver.starts(), 5))
        time.sleep(5)
        self.assertEqual(len(self.saver.starts()), 1)

    def test_takes_the_servers_timeout_and_puts_the_settings_back(self):
        self.xset("s", "3")
        before = self.settings()
        self.assertEqual(before, ("yes", "yes", "3", "600"))
        watcher = self.watch()
        self.assertTrue(poll(lambda: self.saver.starts(), 6), watcher.stderr())
        # While it runs the server blanks nothing over the saver.
        self.assertEqual(self.settings()[:2], ("no", "no"))
        os.killpg(watcher.proc.pid, signal.SIGTERM)
        self.assertEqual(watcher.wait(5), 0)
        self.assertEqual(self.settings(), before)

    def test_the_option_beats_the_servers_timeout(self):
        self.xset("s", "600")
        self.watch("--seconds", "2")
        self.assertTrue(poll(lambda: self.saver.starts(), 5))
        self.assertEqual(self.settings()[2], "2")

    def test_the_user_asking_for_the_saver_starts_it_at_once(self):
        self.watch("--seconds", "600")
        time.sleep(0.5)
        self.xset("s", "activate")
        self.assertTrue(poll(lambda: self.saver.starts(), 3))

    def test_starts_none_where_xscreensaver_has_the_screen(self):
        # xscreensaver marks the screen with its version, as its own commands find it.
        subprocess.run(["xprop", "-root", "-f", "_SCREENSAVER_VERSION", "8s", "-set", "_SCREENSAVER_VERSION", "6.06"],
                       env=self.env, check=True)
        watcher = self.watch("--seconds", "1")
        time.sleep(4.5)
        self.assertEqual(self.saver.starts(), [])
        said = watcher.stderr().splitlines()
        self.assertEqual(len(said), 1, said)
        self.assertIn("xscreensaver runs in this session", said[0])
        subprocess.run(["xprop", "-root", "-remove", "_SCREENSAVER_VERSION"], env=self.env, check=True)
        self.assertTrue(poll(lambda: self.saver.starts(), 4))

    def test_a_saver_that_cannot_start_is_said_once_and_the_watch_goes_on(self):
        missing = os.path.join(self.saver.folder, "no-such-saver")
        watcher = self.watch("--seconds", "1", saver=missing)
        time.sleep(4.5)
        self.assertTrue(watcher.running())
        said = watcher.stderr().splitlines()
        self.assertEqual(said, [f"snowsaver-idle: cannot start the saver {missing}: No such file or directory"])

    def test_ends_with_status_1_when_the_display_goes(self):
        watcher = self.watch("--seconds", "60")
        time.sleep(0.5)
        self.xvfb.crash()
        self.assertEqual(watcher.wait(5), 1)
        self.assertEqual(watcher.stderr(), "snowsaver-idle: lost the connection to the display\n")

    def test_bad_options_name_what_is_wrong(self):
        for arguments, said in ((["--secs", "3"], "unknown option '--secs'"),
                                (["--seconds", "soon"], "not 'soon'")):
            watcher = start_watcher(arguments, self.env, self.saver.folder)
            self.assertEqual(watcher.wait(5), 2)
            self.assertIn(said, watcher.stderr())
            self.assertEqual(len(watcher.stderr().splitlines()), 1)

    def test_the_real_saver_comes_and_a_key_ends_it(self):
        folder = os.path.join(self.saver.folder, "real")
        os.mkdir(folder)
        saver = shutil.copy(executable(), os.path.join(folder, "snowsaver"))
        with open(os.path.join(folder, "SnowMode.dat"), "wb") as f:
            f.write(b" 5 \r\n")
        watcher = self.watch("--seconds", "2", saver=saver)
        x = XClient(self.xvfb.number)
        self.addCleanup(x.close)
        x.watch_root()
        windows = poll(lambda: x.mapped_windows(), 6)
        self.assertTrue(windows, watcher.stderr())
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "space"], env=self.env, check=True)
        gone = poll(lambda: not [p for p in os.listdir("/proc") if p.isdigit() and _runs(p, saver)], 5)
        self.assertTrue(gone)
        # And after the idle time once more, the next.
        x.events.clear()
        self.assertTrue(poll(lambda: x.mapped_windows(), 6), watcher.stderr())


def _runs(pid, path):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")[0].decode() == path
    except OSError:
        return False


if __name__ == "__main__":
    unittest.main()
