import subprocess
import time

from displaytest import DisplayTestCase
from pictures import pixel_census
from poll import poll
from programs import WINE_BUILD, only_on_linux
from xvfb import SCREEN_H, SCREEN_W

PARK = (640, 512)  # where each test leaves the pointer before the saver starts


class SaverTest(DisplayTestCase):
    def setUp(self):
        super().setUp()
        self.move_pointer(*PARK)

    def start_saver(self):
        saver = self.start("/s")
        window = self.wait_window("Screen saver", program=saver)
        self.wait_grabs(saver)
        return saver, window

    def test_covers_the_screen_above_other_windows_with_white_discs_on_black(self):
        # A red window already open must end up hidden behind the saver.
        other = subprocess.Popen(["xmessage", "-geometry", "400x300+0+0", "-bg", "red", "-fg", "red", "x"],
                                 env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait()))
        self.wait_window("xmessage")

        saver, window = self.start_saver()
        info = self.window_info(window)
        self.assertEqual((info["x"], info["y"], info["width"], info["height"]), (0, 0, SCREEN_W, SCREEN_H))
        self.assertTrue(info["override_redirect"])

        def snowing():
            shot = self.screenshot()
            census = pixel_census(shot)
            return (shot, census) if census[1] else None

        found = poll(snowing, timeout=5)
        self.assertIsNotNone(found, "no white pixel within 5 s")
        first, (black, white, other_colours) = found
        self.assertEqual(other_colours, 0, "only black and white may show")
        self.assertGreater(black, 0.9 * SCREEN_W * SCREEN_H)

        self.assertTrue(poll(lambda: self.screenshot() != first, timeout=3), "the snow does not move")
        self.assertTrue(saver.running())

    def test_it_is_never_viewable_but_over_the_whole_screen(self):
        self.x.watch_root()
        saver, window = self.start_saver()
        self.assertTrue(poll(lambda: pixel_census(self.screenshot())[1], timeout=5), "no snow within 5 s")
        self.key("a")
        self.assertExits(saver, 0)
        self.assertOnlyEverCovered(window)

    @only_on_linux("Windows has no grabs: the foreground window takes the keys")
    def test_it_holds_the_keyboard_and_the_pointer(self):
        saver, _ = self.start_saver()
        self.assertEqual(self.x.grabs_refused(), (True, True))
        self.key("a")
        self.assertExits(saver, 0)
        self.assertEqual(self.x.grabs_refused(), (False, False), "a grab outlives the saver")

    def test_an_expose_repaints_it_and_no_flake_leaves_a_trail(self):
        # Each frame changes only the flakes' boxes; a box left uncleared, or a stale picture after
        # the expose, would pile up far more white than 250 discs of radius 10 cover.
        self.write_mode(b" 5 \r\n")
        saver, _ = self.start_saver()
        time.sleep(1)
        self.tool("xrefresh")
        most_white = 250 * 317
        for _ in range(5):
            time.sleep(0.3)
            black, white, other = pixel_census(self.screenshot())
            self.assertEqual(other, 0, "only black and white may show")
            self.assertGreater(white, 0)
            self.assertLessEqual(white, most_white)
        self.assertTrue(saver.running())

    def test_pointer_is_invisible_over_the_saver(self):
        self.start_saver()
        image = self.x.cursor_image()
        self.assertTrue(image)
        self.assertEqual([p for p in image if p >> 24], [], "opaque pointer pixels")

    def test_mode_zero_keeps_the_screen_black_and_input_still_ends_it(self):
        self.write_mode(b" 0 \r\n")
        saver, _ = self.start_saver()
        for _ in range(3):
            self.assertEqual(pixel_census(self.screenshot()), (SCREEN_W * SCREEN_H, 0, 0))
            time.sleep(0.2)
        self.key("a")
        self.assertExits(saver, 0)

    def test_a_release_ends_it_and_a_press_alone_does_not(self):
        cases = [
            ("key", ["keydown", "a"], ["keyup", "a"]),
            ("left button", ["mousedown", "1"], ["mouseup", "1"]),
            ("right button", ["mousedown", "3"], ["mouseup", "3"]),
        ]
        for name, press, release in cases:
            with self.subTest(name):
                saver, _ = self.start_saver()
                self.xdotool(*press)
                self.assertKeepsRunning(saver)
                self.xdotool(*release)
                self.assertExits(saver, 0)

    def test_the_third_move_in_a_row_ends_it(self):
        cases = [
            ("two moves keep it running", [(100, 100), (200, 150)], (300, 200)),
            # The first report is compared with the origin, so one there is no move.
            ("a first report at the origin does not count", [(0, 0), (50, 60), (70, 80)], (90, 100)),
        ]
        # Windows reports the pointer's place to a window that appears under it, as the saver's does:
        # a report at the origin is no move.
        park = (0, 0) if WINE_BUILD else PARK
        for name, moves, last in cases:
            with self.subTest(name):
                self.move_pointer(*park)
                saver, _ = self.start_saver()
                for x, y in moves:
                    self.move_pointer(x, y)
                    time.sleep(0.2)  # one motion event per move: the toolkit merges close ones
                self.assertKeepsRunning(saver)
                self.move_pointer(*last)
                self.assertExits(saver, 0)
