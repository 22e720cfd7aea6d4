"""The saver and the dialog on desktops as users have them: a held key, two monitors, a display
that goes away or is not there, a window mapped above the saver, one copy per display, and
window managers around the dialog."""

import os
import subprocess
import time

from displaytest import DisplayTestCase
from pictures import pixel_census
from poll import poll
from xvfb import Xvfb

SAVER, DIALOG = "Screen saver", "About."
WIDTH, HEIGHT = 375, 200   # the dialog's drawing area
WHITE = b"\xff\xff\xff"


def windows_on(display, title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         env={**os.environ, "DISPLAY": display}, capture_output=True, timeout=30).stdout
    return [int(w) for w in out.split()]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class HeldKeyTest(DisplayTestCase):
    def test_a_held_key_keeps_it_running_until_its_release(self):
        # The server repeats a held key; none of that is a release. Repeating fast, after 100 ms and
        # 200 times a second, makes thousands of chances to take a repeat for a release.
        self.tool("xset", "r", "rate", "100", "200")
        self.write_mode(b" 5 \r\n")
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                saver = self.start("/s")
                self.wait_window(SAVER, program=saver)
                self.wait_grabs(saver)
                self.xdotool("keydown", "a")
                self.assertIsNone(saver.wait(3), f"ended during the hold; stderr: {saver.stderr()!r}")
                self.xdotool("keyup", "a")
                self.assertExits(saver, 0)


# (name, geometry, outputs) for xrandr --setmonitor; a name marked * is the primary monitor.
PRIMARY_LEFT = [("left", "1920/508x1080/286+0+0", "screen"), ("right", "1280/339x1024/271+1920+0", "none")]
PRIMARY_RIGHT = [("left", "1280/339x1024/271+0+0", "none"), ("*right", "1920/508x1080/286+1280+0", "screen")]


class TwoMonitorTest(DisplayTestCase):
    SCREEN = (3200, 1080)

    def use_monitors(self, layout):
        for line in self.tool("xrandr", "--listmonitors").splitlines()[1:]:
            name = line.split()[1]
            if not name.startswith("+"):  # the server's own monitor of an output goes by itself
                self.tool("xrandr", "--delmonitor", name.lstrip("*"))
        for name, geometry, outputs in layout:
            self.tool("xrandr", "--setmonitor", name, geometry, outputs)

    def white_on_each_side(self, boundary):
        """White pixels left and right of x = boundary; the screen shows only black and white."""
        shot = self.screenshot()
        row = self.SCREEN[0] * 3
        left = right = 0
        for y in range(self.SCREEN[1]):
            line = shot[y * row:(y + 1) * row]
            left += line[:boundary * 3].count(WHITE)
            right += line[boundary * 3:].count(WHITE)
        return left, right, shot

    def test_the_saver_covers_both_monitors_and_snows_on_each(self):
        for name, layout, boundary in (("primary left", PRIMARY_LEFT, 1920), ("primary right", PRIMARY_RIGHT, 1280)):
            with self.subTest(name):
                self.use_monitors(layout)
                self.write_mode(b" 5 \r\n")
                self.x.watch_root()
                saver = self.start("/s")
                window = self.wait_window(SAVER, program=saver)
                found = poll(lambda: (lambda l, r, shot: (l, r, shot) if l and r else None)(
                    *self.white_on_each_side(boundary)), timeout=10, interval=0.5)
                self.assertIsNotNone(found, "no snow on one of the monitors within 10 s")
                self.assertEqual(pixel_census(found[2])[2], 0, "only black and white may show")
                self.wait_grabs(saver)
                self.key("a")
                self.assertExits(saver, 0)
                self.assertOnlyEverCovered(window)

    def test_the_dialog_opens_centred_on_the_primary_monitor(self):
        # The primary's left edge and size, from the layouts above.
        for name, layout, (left, width, height) in (("primary left", PRIMARY_LEFT, (0, 1920, 1080)),
                                                    ("primary right", PRIMARY_RIGHT, (1280, 1920, 1080))):
            with self.subTest(name):
                self.use_monitors(layout)
                dialog = self.start()
                window = self.wait_window(DIALOG, program=dialog)
                info = self.window_info(window)
                self.assertLessEqual(abs(info["x"] - (left + (width - WIDTH) / 2)), 0.5)
                self.assertLessEqual(abs(info["y"] - (height - HEIGHT) / 2), 0.5)
                self.focus(window)
                self.key("Return")
                self.assertExits(dialog, 0)


class DisplayLossTest(DisplayTestCase):
    def test_losing_the_display_ends_either_window_with_a_message_and_status_one(self):
        for args, title in ((["/s"], SAVER), ([], DIALOG)):
            with self.subTest(title):
                doomed = Xvfb()
                try:
                    program = self.start(*args, env={"DISPLAY": doomed.name})
                    self.assertTrue(poll(lambda: windows_on(doomed.name, title), 10), f'no window "{title}"')
                finally:
                    doomed.stop()
                self.assertExits(program, 1)
                self.assertEqual(program.stderr().strip(), "snowsaver: lost the connection to the display")
                self.assertFalse(os.path.exists(self.mode_path), "the dialog stored a mode it was not closed with")

    def test_without_a_display_it_says_so_and_ends_with_status_one(self):
        unused = next(n for n in range(900, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                      and not os.path.exists(f"/tmp/.X{n}-lock"))
        cases = [
            ("DISPLAY unset", None, "snowsaver: cannot open display: DISPLAY is not set"),
            ("no server there", f":{unused}", f"snowsaver: cannot open display :{unused}"),
        ]
        for name, display, message in cases:
            for args in (["/s"], [], ["/c"]):
                with self.subTest(name, args=args):
                    program = self.start(*args, env={"DISPLAY": display})
                    self.assertExits(program, 1)
                    self.assertEqual(program.stderr().strip(), message)
            with self.subTest(name, args=["/p", "1234"]):
                # What shows nothing never needs the display.
                program = self.start("/p", "1234", env={"DISPLAY": display})
                self.assertExits(program, 0)
                self.assertEqual(program.stderr(), "")


class KeptOnTopTest(DisplayTestCase):
    def test_a_window_mapped_above_it_is_covered_again(self):
        saver = self.start("/s")
        window = self.wait_window(SAVER, program=saver)
        self.wait_grabs(saver)
        for x, y in ((100, 100), (700, 500)):
            popup = self.x.create_window(x, y, 300, 200, 0xFF0000)
            self.addCleanup(self.x.destroy_window, popup)
            self.assertTrue(poll(lambda: self.x.stacking()[-1] == window, 3), "the saver stays below the popup")
            self.assertTrue(poll(lambda: pixel_census(self.screenshot())[2] == 0, 3), "the popup still shows")
        # Raised when covered, not all the time.
        before = cpu_seconds(saver.proc.pid)
        time.sleep(2)
        self.assertLess(cpu_seconds(saver.proc.pid) - before, 0.5)
        self.assertTrue(saver.running())


class OneCopyPerDisplayTest(DisplayTestCase):
    def test_the_same_executable_runs_once_on_each_of_two_displays(self):
        other = Xvfb()
        self.addCleanup(other.stop)
        for args, title in ((["/s"], SAVER), ([], DIALOG)):
            with self.subTest(title):
                here = self.start(*args)
                self.wait_window(title, program=here)
                there = self.start(*args, env={"DISPLAY": other.name})
                self.assertTrue(poll(lambda: windows_on(other.name, title) or not there.running(), 10))
                self.assertTrue(there.running(), f"ended; stderr: {there.stderr()!r}")
                self.assertTrue(here.running())
                here.kill(), there.kill()

    def test_on_one_display_a_second_start_ends_whatever_its_environment(self):
        first = self.start()
        window = self.wait_window(DIALOG, program=first)
        elsewhere = os.path.join(os.path.dirname(self.folder), "elsewhere")
        os.mkdir(elsewhere, 0o700)

        def from_the_root_folder(command):
            return ["sh", "-c", 'cd / && exec "$@"', "sh", *command]

        cases = [
            ("another home", {"HOME": elsewhere}, None),
            ("another runtime folder", {"XDG_RUNTIME_DIR": elsewhere}, None),
            ("neither", {"HOME": None, "XDG_RUNTIME_DIR": None}, None),
            ("the display with its screen", {"DISPLAY": self.display + ".0"}, None),
            ("another working folder", {}, from_the_root_folder),
        ]
        for name, env, wrap in cases:
            with self.subTest(name):
                self.x.watch_root()
                second = self.start("/s", env=env, wrap=wrap)
                self.assertExits(second, 0)
                self.assertEqual(second.stderr(), "")
                self.assertEqual(self.x.mapped_windows(), [])
        self.assertEqual(self.visible_windows(DIALOG), [window])
        self.focus(window)
        self.key("Return")
        self.assertExits(first, 0)


class WindowManagerTestCase(DisplayTestCase):
    """The dialog under a window manager that frames it; the subclasses name the manager."""

    MANAGER = None
    HONOURS_NO_MINIMISE = True
    manager = None  # the running manager's process, started by the first test that needs it

    @classmethod
    def tearDownClass(cls):
        cls._stop_manager()
        super().tearDownClass()

    def setUp(self):
        # Metacity can die of an untrapped BadWindow when a window goes while it is still taking
        # care of it (seen on a loaded machine): no test meets a manager that an earlier one felled.
        if not self.manager or self.manager.poll() is not None:
            self._start_manager()
        super().setUp()

    @classmethod
    def _start_manager(cls):
        cls._stop_manager()
        cls.manager = subprocess.Popen(cls.MANAGER, env={**os.environ, "DISPLAY": cls.display},
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
        # Ready when it answers what the dialog asks first.
        if not cls.x.frame_extents_answered(20):
            raise RuntimeError(f"{cls.MANAGER[0]} did not start")

    @classmethod
    def _stop_manager(cls):
        if cls.manager:
            cls.manager.kill()
            cls.manager.wait()

    def assertFramed(self, extents):
        ended = self.manager.poll()
        self.assertIsNone(ended, f"the manager ended with status {ended}")
        self.assertTrue(extents, "the manager put no frame around the dialog")

    def test_the_dialog_is_centred_with_its_frame(self):
        dialog = self.start()
        window = self.wait_window(DIALOG, program=dialog)
        # A manager on a busy machine has taken more than 5 s to frame the window.
        extents = poll(lambda: self.x.property_cardinals(window, "_NET_FRAME_EXTENTS"), 15)
        self.assertFramed(extents)
        left, right, top, bottom = extents
        self.assertGreater(top, 0, "no title bar")
        info = self.window_info(window)
        self.assertEqual((info["width"], info["height"]), (WIDTH, HEIGHT))
        outer_width, outer_height = WIDTH + left + right, HEIGHT + top + bottom
        self.assertLessEqual(abs(info["x"] - left - (self.SCREEN[0] - outer_width) / 2), 0.5)
        self.assertLessEqual(abs(info["y"] - top - (self.SCREEN[1] - outer_height) / 2), 0.5)
        self.focus(window)
        self.key("Return")
        self.assertExits(dialog, 0)

    def test_the_dialog_can_be_moved_and_closed_only(self):
        dialog = self.start()
        window = self.wait_window(DIALOG, program=dialog)
        allowed = set(poll(lambda: self.x.property_atoms(window, "_NET_WM_ALLOWED_ACTIONS"), 15) or [])
        action = lambda name: self.x.intern_atom("_NET_WM_ACTION_" + name)
        self.assertLessEqual({action("MOVE"), action("CLOSE")}, allowed)
        refused = {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"} | ({"MINIMIZE"} if self.HONOURS_NO_MINIMISE else set())
        self.assertEqual({action(name) for name in refused} & allowed, set())
        self.x.send_delete_window(window)
        self.assertExits(dialog, 0)

    def test_the_saver_covers_the_screen_above_the_manager(self):
        self.x.watch_root()
        saver = self.start("/s")
        window = self.wait_window(SAVER, program=saver)
        self.assertTrue(poll(lambda: self.x.stacking()[-1] == window, 3))
        self.wait_grabs(saver)
        self.key("a")
        self.assertExits(saver, 0)
        self.assertOnlyEverCovered(window)


class OpenboxTest(WindowManagerTestCase):
    MANAGER = ["openbox"]
    # Openbox keeps the minimise button whatever the hints say.
    HONOURS_NO_MINIMISE = False


class MetacityTest(WindowManagerTestCase):
    MANAGER = ["metacity", "--replace"]


del WindowManagerTestCase  # not a test of its own
