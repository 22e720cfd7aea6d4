"""snowsaver-idle on weston, which has no idle protocol for clients."""

import subprocess
import unittest

from idlecompositor import WATCHER
from wayland import Weston, available


@unittest.skipUnless(available("weston", "xdotool", "xset"), "needs weston")
class WestonIdleTest(unittest.TestCase):
    def test_says_weston_has_no_idle_protocol_and_how_to_start_the_saver_there(self):
        weston = Weston()
        self.addCleanup(weston.stop)
        done = subprocess.run([*weston.prefix, WATCHER, "--seconds", "1"], env={**weston.env(), "HOME": weston.runtime},
                              capture_output=True, timeout=10)
        self.assertEqual(done.returncode, 1)
        said = done.stderr.decode()
        self.assertRegex(said, r"^snowsaver-idle: no idle watch on this desktop: weston offers its clients no idle "
                               r"protocol; .*\[launcher\] path=snowsaver /s")
        self.assertEqual(said.count("\n"), 1, said)


if __name__ == "__main__":
    unittest.main()
