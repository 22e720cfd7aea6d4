import os
import shlex
import shutil
import signal
import time
import xml.etree.ElementTree as ElementTree

from displaytest import DisplayTestCase
from pictures import pixel_census
from poll import poll
from programs import REPO, hack_executable
from xclient import DamageCounter, XClient
from xvfb import SCREEN_W, Xvfb

BOX = (100, 80, 400, 300)  # where the test's window lies: x, y, width, height


def region(shot, x, y, width, height):
    """The pixels of a part of a screenshot, 3 bytes each, row by row."""
    rows = (shot[((y + row) * SCREEN_W + x) * 3:((y + row) * SCREEN_W + x + width) * 3] for row in range(height))
    return b"".join(rows)


class HackTest(DisplayTestCase):
    """snowsaver-hack in a window the test makes, as a framework would make it."""

    def setUp(self):
        super().setUp()
        # The hack in place of the saver, in the same fresh folder, with its mode file beside it.
        self.exe = os.path.join(self.folder, "snowsaver-hack")
        shutil.copy(hack_executable(), self.exe)
        os.chmod(self.exe, 0o755)
        self.extra_env = {}

    def env(self):
        return {**super().env(), **self.extra_env}

    def window(self, box=BOX):
        window = self.x.create_window(*box)
        self.addCleanup(lambda: self._destroy_quietly(window))
        return window

    def _destroy_quietly(self, window):
        try:
            self.x.destroy_window(window)
        except RuntimeError:
            pass  # the test destroyed it already

    def snow_in(self, box, timeout=5):
        """The box's pixels once white shows in it, else fails."""
        def snowing():
            pixels = region(self.screenshot(), *box)
            return pixels if pixel_census(pixels)[1] else None
        found = poll(snowing, timeout)
        self.assertIsNotNone(found, f"no white pixel in {box} within {timeout} s")
        return found

    def assertSnowsInside(self, program, box=BOX):
        before = self.screenshot()
        pixels = self.snow_in(box)
        black, white, other = pixel_census(pixels)
        self.assertEqual(other, 0, "only black and white may show")
        self.assertGreater(black, 0.8 * box[2] * box[3])
        after = self.screenshot()
        # Nothing outside the window changes.
        x, y, w, h = box
        for top, bottom in ((0, y), (y + h, len(after) // 3 // SCREEN_W)):
            self.assertEqual(region(after, 0, top, SCREEN_W, bottom - top), region(before, 0, top, SCREEN_W, bottom - top))
        self.assertEqual(region(after, 0, y, x, h), region(before, 0, y, x, h))
        self.assertEqual(region(after, x + w, y, SCREEN_W - x - w, h), region(before, x + w, y, SCREEN_W - x - w, h))
        self.assertTrue(poll(lambda: region(self.screenshot(), *box) != pixels, timeout=3), "the snow does not move")
        self.assertTrue(program.running(), program.stderr())

    def test_draws_white_discs_on_black_into_the_window_it_is_given(self):
        cases = [
            ("by -window-id in hex", lambda w: ([f"-window-id", hex(w)], {})),
            ("by --window-id in decimal", lambda w: (["--window-id", str(w)], {})),
            ("by XSCREENSAVER_WINDOW, as xscreensaver runs it", lambda w: (["--root"], {"XSCREENSAVER_WINDOW": hex(w)})),
            ("by XSCREENSAVER_WINDOW alone, as mate-screensaver runs it", lambda w: ([], {"XSCREENSAVER_WINDOW": str(w)})),
        ]
        for name, how in cases:
            with self.subTest(name):
                window = self.window()
                args, self.extra_env = how(window)
                hack = self.start(*args, "--mode", "5")
                self.assertSnowsInside(hack)
                hack.kill()
                self.x.destroy_window(window)

    def test_density_from_the_option_else_the_mode_file_beside_it(self):
        # A mode file of 0 serves no slot: the window stays black, as the saver's screen does.
        self.write_mode(b" 0 \r\n")
        window = self.window()
        hack = self.start("-window-id", str(window))
        for _ in range(3):
            time.sleep(0.3)
            self.assertEqual(pixel_census(region(self.screenshot(), *BOX))[1], 0)
        self.assertTrue(hack.running(), hack.stderr())
        hack.kill()
        hack = self.start("-window-id", str(window), "--mode", "1")
        self.assertSnowsInside(hack)

    def test_the_density_xscreensaver_offers_is_an_option_the_hack_takes(self):
        # xscreensaver's settings put an option's arg-set on the command line; the one without is
        # the default, where the hack's own default applies.
        listing = ElementTree.parse(os.path.join(REPO, "data", "snowsaver.xml")).getroot()
        self.assertEqual(listing.get("name"), "snowsaver-hack")
        self.assertEqual(listing.find("command").get("arg"), "--root")
        options = listing.find("select").findall("option")
        self.assertEqual([(o.get("_label"), o.get("arg-set")) for o in options], [
            ("50 flakes", "--mode 1"), ("100 flakes", "--mode 2"), ("150 flakes", None),
            ("200 flakes", "--mode 4"), ("250 flakes", "--mode 5")])
        window = self.window()
        self.extra_env = {"XSCREENSAVER_WINDOW": hex(window)}
        for option in options:
            with self.subTest(option.get("_label")):
                hack = self.start("--root", *shlex.split(option.get("arg-set") or ""))
                self.assertKeepsRunning(hack)
                hack.kill()

    def test_follows_the_window_when_it_grows(self):
        small = (100, 80, 200, 100)
        window = self.window(small)
        hack = self.start("-window-id", str(window), "--mode", "5")
        self.snow_in(small)
        self.x.resize_window(window, 900, 800)
        # Flakes start across the new width and fall down the new height, to its bottom.
        self.snow_in((300, 80, 700, 100))
        self.snow_in((100, 680, 900, 200), timeout=8)
        black, white, other = pixel_census(region(self.screenshot(), 100, 80, 900, 800))
        self.assertEqual(other, 0)
        self.assertTrue(hack.running(), hack.stderr())

    def test_two_copies_draw_side_by_side_as_on_two_monitors(self):
        # A framework runs one copy per monitor: neither may end the other.
        left, right = (0, 100, 600, 400), (680, 100, 600, 400)
        copies = [self.start("-window-id", str(self.window(box)), "--mode", "5") for box in (left, right)]
        self.snow_in(left)
        self.snow_in(right)
        time.sleep(1)
        for copy in copies:
            self.assertTrue(copy.running(), copy.stderr())

    def test_sigterm_ends_it_with_status_0(self):
        window = self.window()
        hack = self.start("-window-id", str(window))
        self.snow_in(BOX)
        hack.proc.send_signal(signal.SIGTERM)
        self.assertExits(hack, 0, timeout=2)

    def test_ends_with_status_0_within_a_second_of_its_window_going(self):
        window = self.window()
        hack = self.start("-window-id", str(window), "--mode", "5")
        self.snow_in(BOX)
        self.x.destroy_window(window)
        self.assertExits(hack, 0, timeout=1)
        self.assertEqual(hack.stderr().count("XCB error"), 0, hack.stderr())

    def test_a_window_it_cannot_draw_on_is_one_line_and_status_1(self):
        gone = self.x.create_window(0, 0, 10, 10)
        self.x.destroy_window(gone)
        input_only = self.x.create_window(*BOX, input_only=True)
        self.addCleanup(self._destroy_quietly, input_only)
        cases = [
            ("an input-only window", ["-window-id", hex(input_only)], {},
             f"window {hex(input_only)} is an InputOnly window: it cannot be drawn on"),
            ("an id never made", ["-window-id", "0x1fffff0"], {}, "no window 0x1fffff0 on this display"),
            ("a window destroyed", ["-window-id", str(gone)], {}, f"no window {hex(gone)} on this display"),
            ("from the environment", ["--root"], {"XSCREENSAVER_WINDOW": hex(gone)}, f"no window {hex(gone)}"),
            ("not an id", ["-window-id", "snow"], {}, "not a window id: 'snow'"),
        ]
        for name, args, extra, says in cases:
            with self.subTest(name):
                self.extra_env = extra
                hack = self.start(*args)
                self.assertExits(hack, 1)
                lines = [line for line in hack.stderr().splitlines() if line.startswith("snowsaver-hack:")]
                self.assertEqual(len(lines), 1, hack.stderr())
                self.assertIn(says, lines[0])

    def test_a_window_of_its_own_ends_on_a_key(self):
        hack = self.start("--window", "--mode", "5")
        window = self.wait_window("snowsaver", program=hack)
        info = self.window_info(window)
        self.snow_in((info["x"], info["y"], info["width"], info["height"]))
        self.focus(window)
        self.key("a")
        self.assertExits(hack, 0)

    def test_its_messages_about_the_display_name_the_hack(self):
        hack = self.start("--root", env={"DISPLAY": None})
        self.assertExits(hack, 1)
        self.assertEqual(hack.stderr().strip(), "snowsaver-hack: cannot open display: DISPLAY is not set")

        doomed = Xvfb()
        try:
            x = XClient(doomed.number)
            window = x.create_window(*BOX)
            damage = DamageCounter(doomed.number, window)
            hack = self.start("-window-id", str(window), env={"DISPLAY": doomed.name})
            # The first report is what the window shows already; the next one is the hack's drawing.
            self.assertTrue(poll(lambda: damage.pump(time.monotonic() + 0.1) or damage.count > 1, 10), "no drawing")
        finally:
            # A server stopped cleanly, or the window's owner disconnecting first, destroys
            # the window before the connection breaks, and that ends the hack with status 0.
            doomed.crash()
        damage.close()
        x.close()
        self.assertExits(hack, 1)
        self.assertEqual(hack.stderr().strip(), "snowsaver-hack: lost the connection to the display")
