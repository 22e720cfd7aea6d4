"""snowsaver-idle on a plain X server: it starts the saver when the server's screen-saver timer runs
out, counts again from the saver's end, takes the server's own timeout, and puts the server's
settings back when it ends."""

import os
import shutil
import signal
import subprocess
import time
import unittest

from idlewatch import IdleOnXvfb
from poll import poll
from programs import executable, only_on_linux
from xclient import XClient


@only_on_linux("the idle watch is the Linux desktops' program")
class StartsOnX11(IdleOnXvfb):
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
