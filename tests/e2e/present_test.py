"""A form's drawing, shown on a real X server by what changed each frame, matches the same drawing
made whole as pixels: after each frame, after an expose and after a resize."""

import os
import subprocess

from displaytest import DisplayTestCase
from programs import built


class PresentTest(DisplayTestCase):
    def test_the_window_shows_what_a_full_redraw_shows(self):
        env = self.env()
        env["XDG_RUNTIME_DIR"] = self._runtime(os.getuid())
        result = subprocess.run([built("PRESENT_CHECK", "tests/present_check")], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode(errors="replace"))
