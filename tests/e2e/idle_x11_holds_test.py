"""snowsaver-idle on a plain X server, where it must start nothing: while input comes, while a saver
runs, where xscreensaver has the screen; and its errors: a saver that cannot start, a lost display,
bad options."""

import os
import subprocess
import time
import unittest

from idlewatch import IdleOnXvfb, start_watcher
from poll import poll
from programs import only_on_linux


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


if __name__ == "__main__":
    unittest.main()
