"""The saver's own surfaces on headless sway, with the layer shell: two outputs under a panel and a
focused window, input from wtype and a virtual pointer; an output that comes, one that goes, a scaled
one and one longer than any display."""

import json
import os
import re
import subprocess
import time
import unittest

from pictures import only_snow, pixel_census
from poll import poll
from wayland import FIELD, Pointer, Sway, available
from waylandtest import WAYLAND_SNOW, Snow

WLPOINTER = os.environ.get("WLPOINTER") or os.path.join(os.path.dirname(WAYLAND_SNOW), "wlpointer")


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg", "weston-terminal"), "needs sway, grim and wtype")
class LayerShellTest(unittest.TestCase):
    def setUp(self):
        self.sway = Sway(panel=True)
        self.addCleanup(self.sway.stop)
        self.pointer = Pointer(self.sway, WLPOINTER)
        self.addCleanup(self.pointer.close)

    def start(self):
        snow = Snow(self.sway)
        self.addCleanup(snow.stop)
        self.assertEqual(snow.first, f"field {FIELD[0]}x{FIELD[1]} layer\n", snow.stderr())
        # Shown once the panel no longer shows: input from then on goes to its surfaces.
        shown = poll(lambda: pixel_census(self.sway.screenshot("HEADLESS-1")[2])[2] == 0, 10)
        self.assertTrue(shown, "the surfaces did not come up")
        return snow

    def open_window(self):
        """A plain toplevel that takes the focus, as a terminal would."""
        window = subprocess.Popen(["weston-terminal"], env=self.sway.env(), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (window.kill(), window.wait()))
        self.assertTrue(poll(lambda: "weston.wayland-terminal" in self.sway.tree(), 10), "no window")
        return window

    def assertOnlySnow(self):
        """Each output black with white discs: nothing of the panel or of any window shows."""
        def census(output):
            w, h, rgb = self.sway.screenshot(output)
            return pixel_census(rgb)

        for output in ("HEADLESS-1", "HEADLESS-2"):
            found = poll(lambda: only_snow(census(output)), 10)
            self.assertIsNotNone(found, f"{output}: black, white, other = {census(output)}")

    def test_covers_both_outputs_above_the_panel_and_a_focused_window_and_takes_the_keys(self):
        self.open_window()
        snow = self.start()
        self.assertOnlySnow()
        # A held key ends nothing; its release does.
        typing = subprocess.Popen(["wtype", "-P", "a", "-s", "1200", "-p", "a"], env=self.sway.env())
        self.addCleanup(typing.wait)
        self.assertIsNone(snow.ended(0.8), "ended while the key was held")
        self.assertEqual(snow.ended(), "key")

    def test_a_window_mapped_later_shows_below_and_takes_no_keys(self):
        snow = self.start()
        self.open_window()
        self.assertOnlySnow()
        self.sway.run("wtype", "x")
        self.assertEqual(snow.ended(), "key")

    def test_three_moves_in_a_row_end_it_and_a_button_release_does(self):
        snow = self.start()
        for _ in range(2):
            self.pointer.move(7, 5)
        self.assertIsNone(snow.ended(0.3))
        self.pointer.move(5, 5)
        self.assertEqual(snow.ended(), "moves")

        snow = self.start()
        self.pointer.send("press")
        self.assertIsNone(snow.ended(0.3))
        self.pointer.send("release")
        self.assertEqual(snow.ended(), "button")

    def test_an_output_that_comes_gains_its_part_of_the_field(self):
        snow = self.start()
        self.sway.run("swaymsg", "create_output")
        name = poll(lambda: "HEADLESS-3" in self.sway.run("swaymsg", "-t", "get_outputs").stdout.decode(), 10)
        self.assertTrue(name)
        self.sway.run("swaymsg", "output", "HEADLESS-3", "mode", "800x600", "pos", "0", "1080")
        found = poll(lambda: only_snow(pixel_census(self.sway.screenshot("HEADLESS-3")[2])), 10)
        self.assertTrue(found, pixel_census(self.sway.screenshot("HEADLESS-3")[2]))
        self.assertIsNone(snow.ended(0.1))
        # The keys may have moved to the new surface, but they are still the saver's.
        self.sway.run("wtype", "x")
        self.assertEqual(snow.ended(), "key")

    def test_a_compositor_that_goes_away_ends_it_with_a_message(self):
        snow = self.start()
        self.sway.kill()
        self.assertEqual(snow.ended(), "status 1")
        self.assertIn("snowsaver: lost the connection to the display", snow.stderr())


def white_runs(rgb, width):
    """The start and length of each run of white pixels in each row of a black and white picture."""
    reds = rgb[0::3]
    return [(m.start(), len(m.group())) for top in range(0, len(reds), width)
            for m in re.finditer(rb"\xff+", reds[top:top + width])]


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg"), "needs sway, grim and wtype")
class ScaledOutputTest(unittest.TestCase):
    def test_on_a_scaled_output_the_discs_have_their_designed_size_in_device_pixels(self):
        sway = Sway(outputs=1)
        self.addCleanup(sway.stop)
        version = json.loads(sway.run("swaymsg", "-t", "get_version", "-r").stdout)
        # A fractional scale is told to clients from sway 1.8 on; before, they get the next whole one.
        scales = ["2", "1.5"] if (version["major"], version["minor"]) >= (1, 8) else ["2"]
        for scale in scales:
            with self.subTest(scale=scale):
                sway.run("swaymsg", "output", "HEADLESS-1", "scale", scale)
                logical = (round(1920 / float(scale)), round(1080 / float(scale)))
                self.assertTrue(poll(lambda: sway.outputs()["HEADLESS-1"][2:] == logical, 10), sway.outputs())
                snow = Snow(sway)
                self.addCleanup(snow.stop)
                self.assertEqual(snow.first, "field 1920x1080 layer\n", snow.stderr())
                time.sleep(3)   # for the snow to spread over the screen
                width, height, rgb = sway.screenshot("HEADLESS-1")
                self.assertEqual((width, height), (1920, 1080))
                self.assertIsNotNone(only_snow(pixel_census(rgb)), pixel_census(rgb))
                runs = white_runs(rgb, width)
                # A disc of radius 10 is 21 pixels across. Drawn at logical pixels and doubled, every run
                # would begin at an even x and have an even length, up to 42.
                odd = sum(1 for start, length in runs if start % 2 or length % 2)
                self.assertGreater(odd, len(runs) // 4, f"{odd} of {len(runs)} runs odd")
                self.assertLessEqual(sorted(length for _, length in runs)[len(runs) * 9 // 10], 21)
                sway.run("wtype", "x")
                self.assertEqual(snow.ended(), "key")


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg"), "needs sway, grim and wtype")
class OversizedOutputTest(unittest.TestCase):
    def test_an_output_longer_than_any_display_is_left_out_and_said_and_the_rest_is_covered(self):
        sway = Sway(layout=[(1920, 1080, 1), (16385, 64, 1)])
        self.addCleanup(sway.stop)
        snow = Snow(sway)
        self.addCleanup(snow.stop)
        self.assertEqual(snow.first, "field 1920x1080 layer\n", snow.stderr())
        self.assertTrue(poll(lambda: only_snow(pixel_census(sway.screenshot("HEADLESS-1")[2])), 10))
        sway.run("wtype", "x")
        self.assertEqual(snow.ended(), "key")
        self.assertIn("an output of 16385x64 at 1920,0 is no display's: it is left uncovered\n", snow.stderr())


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg"), "needs sway, grim and wtype")
class UnpluggedOutputTest(unittest.TestCase):
    def two_outputs(self):
        """A sway whose second output can be unplugged, and the names of its two outputs once they
        are in place: its own headless ones where it unplugs them itself, else a nested sway's."""
        sway = Sway()
        self.addCleanup(sway.stop)
        if sway.unplugs():
            return sway, "HEADLESS-1", "HEADLESS-2"
        sway.stop()
        outer = Sway(outputs=1)
        self.addCleanup(outer.stop)
        sway = Sway(inside=outer)
        self.addCleanup(sway.stop)
        # Each output is a window of the outer sway, which tiles them side by side once both are
        # there; until then one keeps the size it came with, and the field is not yet theirs.
        outer_width = outer.outputs()["HEADLESS-1"][2]

        def tiled():
            found = sway.outputs()
            return len(found) == 2 and found["WL-2"][0] + found["WL-2"][2] <= outer_width and \
                found["WL-1"][3] == found["WL-2"][3]
        self.assertTrue(poll(tiled, 10), sway.outputs())
        return sway, "WL-1", "WL-2"

    def test_an_output_that_goes_leaves_the_saver_running_on_the_rest_and_the_field_shrinks_to_it(self):
        sway, kept, gone = self.two_outputs()
        left, right = sway.outputs()[kept], sway.outputs()[gone]
        snow = Snow(sway)
        self.addCleanup(snow.stop)
        self.assertEqual(snow.first, f"field {right[0] + right[2]}x{max(left[3], right[3])} layer\n", snow.stderr())
        sway.unplug(gone)
        self.assertTrue(poll(lambda: list(sway.outputs()) == [kept], 10), sway.outputs())
        time.sleep(1)   # a nested sway's outer one tiles the window that is left anew, and the output grows
        self.assertIsNone(snow.ended(0.1), snow.stderr())
        census = poll(lambda: only_snow(pixel_census(sway.screenshot(kept)[2])), 10)
        self.assertIsNotNone(census, pixel_census(sway.screenshot(kept)[2]))
        x, y, w, h = sway.outputs()[kept]
        sway.run("wtype", "x")
        self.assertEqual(snow.ended(), "key")
        self.assertEqual(snow.said[-1], f"field {w}x{h}", snow.said)


if __name__ == "__main__":
    unittest.main()
