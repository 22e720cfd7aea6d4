"""snowsaver-idle on a plain X server, where it must start nothing: while input comes, while a saver
runs, while xscreensaver runs; and its errors: a saver that cannot start, a lost display,
bad options."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from idlewatch import IdleOnXvfb, start_watcher
from poll import poll
from programs import only_on_linux
from users import as_unprivileged, give_to_unprivileged


@only_on_linux("the idle watch is the Linux desktops' program")
class HoldsOffOnX11(IdleOnXvfb):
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

    @unittest.skipUnless(shutil.which("xscreensaver"), "xscreensaver is not installed")
    def test_starts_none_while_xscreensaver_runs_and_says_so_once(self):
        home = tempfile.mkdtemp(prefix="snowsaver-xscreensaver-")
        self.addCleanup(shutil.rmtree, home, True)
        give_to_unprivileged(home)
        # It refuses root; its own timeout is long, so that it shows nothing of its own meanwhile.
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write("timeout:\t1:00:00\nlock:\tFalse\nsplash:\tFalse\n")
        give_to_unprivileged(os.path.join(home, ".xscreensaver"))
        framework = subprocess.Popen(as_unprivileged(["xscreensaver", "-no-splash"]),
                                     env={**self.env, "HOME": home, "XDG_RUNTIME_DIR": home},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: (framework.poll() is None and os.killpg(framework.pid, signal.SIGKILL), framework.wait()))
        self.assertTrue(poll(lambda: self.daemon_window() or framework.poll() is not None, 10) and framework.poll() is None)
        watcher = self.watch("--seconds", "1")
        time.sleep(4.5)
        self.assertEqual(self.saver.starts(), [])
        said = watcher.stderr().splitlines()
        self.assertEqual(len(said), 1, said)
        self.assertIn("xscreensaver runs in this session", said[0])

    def daemon_window(self):
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=self.env, capture_output=True, text=True).stdout
        for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
            said = subprocess.run(["xprop", "-id", window, "_SCREENSAVER_VERSION"], env=self.env, capture_output=True,
                                  text=True).stdout
            if "=" in said:
                return window
        return None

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


if __name__ == "__main__":
    unittest.main()
