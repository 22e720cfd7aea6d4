"""The saver's own Wayland surfaces on headless compositors: sway and KWin with two outputs and the
layer shell, GNOME Shell with two and weston with one without it. The snowfall runs on them as the
saver runs it; input comes from wtype and a virtual pointer on sway, from an X server's keyboard
elsewhere."""

import glob
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from framework_test import alive
from pictures import pixel_census
from poll import poll
from programs import REPO, built
from users import NEEDS_ROOT, as_root, give_to_unprivileged, root_available
from wayland import FIELD, GnomeShell, KWin, Pointer, Sway, Weston, available

WAYLAND_SNOW = os.environ.get("WAYLAND_SNOW") or os.path.join(os.path.dirname(built("SNOWSAVER", "bin/snowsaver")),
                                                              "..", "tests", "wayland_snow")
WLPOINTER = os.environ.get("WLPOINTER") or os.path.join(os.path.dirname(WAYLAND_SNOW), "wlpointer")


def only_snow(census):
    """The census of a picture that is black with white discs, and nothing else; otherwise None."""
    return census if census and census[1] > 0 and census[2] == 0 else None


class Snow:
    def __init__(self, compositor):
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([WAYLAND_SNOW], env=compositor.env(), stdout=subprocess.PIPE, stderr=self.err)
        self.first = self.proc.stdout.readline().decode()

    def ended(self, timeout=5):
        """How it ended ("key", "button", "moves"), or None if it still runs. What it printed
        between its first line and its end is kept in `said`."""
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        self.said = self.proc.stdout.read().decode().splitlines()
        last = self.said.pop() if self.said and self.said[-1].startswith("ended: ") else ""
        return last.removeprefix("ended: ") or f"status {self.proc.returncode}"

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.err.close()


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


def readmes_swayidle_line(test, exe, seconds, env):
    """The README's swayidle line, running with the saver and its time given."""
    with open(os.path.join(REPO, "README.md")) as f:
        line = re.search(r"^exec (swayidle -w timeout )300 'snowsaver /s'$", f.read(), re.M)
    test.assertIsNotNone(line, "the README's swayidle line")
    watcher = subprocess.Popen([*line.group(1).split(), str(seconds), f"{exe} /s"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(lambda: (watcher.kill(), watcher.wait()))
    return watcher


class ProgramOnSway(unittest.TestCase):
    """The program itself on a sway of two outputs."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="snowsaver-wayland-exe-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.work]))
        self.exe = os.path.join(self.work, "snowsaver")
        shutil.copy(built("SNOWSAVER", "bin/snowsaver"), self.exe)
        # The program runs as the session's user, whose runtime folder holds its lock.
        give_to_unprivileged(self.work, self.exe)
        self.desktop = self.compositor()

    def compositor(self):
        sway = Sway()
        self.addCleanup(sway.stop)
        return sway

    def compositor_with_panel(self):
        sway = Sway(panel=True)
        self.addCleanup(sway.stop)
        return sway

    def start(self, sway, *args, env=None, wrap=None):
        err = tempfile.TemporaryFile()
        self.addCleanup(err.close)
        command = [*sway.prefix, self.exe, *args]
        env = dict(env or sway.env())
        if sway.prefix:
            env["HOME"] = sway.runtime
        # In a group of its own, so that what a wrapper started goes with it.
        proc = subprocess.Popen(wrap(command) if wrap else command, env=env, stdout=subprocess.DEVNULL,
                                stderr=err, start_new_session=True)
        self.addCleanup(lambda: (proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL), proc.wait()))
        proc.err = err
        return proc

    def stderr(self, proc):
        proc.err.seek(0)
        return proc.err.read().decode()

    def dialog_shown(self, sway):
        return poll(lambda: self.dialog_node(sway), 10)

    def dialog_node(self, sway):
        def find(node):
            if node.get("name") == "About.":
                return node
            return next(filter(None, map(find, node.get("nodes", []) + node.get("floating_nodes", []))), None)
        return find(json.loads(sway.tree()))


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg"), "needs sway, grim and wtype")
class SessionTest(ProgramOnSway):
    """The saver, which display it takes, its lock, and its messages."""

    def test_the_compositor_is_taken_even_with_an_x_display_named(self):
        # An X display that is not there: on X11 the program could not start at all.
        env = self.desktop.env()
        env.update(DISPLAY=":97", XDG_SESSION_TYPE="x11")
        dialog = self.start(self.desktop, "/c", env=env)
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))

    def test_one_copy_per_compositor(self):
        first = self.start(self.desktop, "/c")
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(first))
        second = self.start(self.desktop, "/s")
        self.assertEqual(second.wait(5), 0)
        self.assertEqual(self.stderr(second), "")
        # The same executable in another session runs.
        other = self.compositor()
        third = self.start(other, "/c")
        self.assertTrue(self.dialog_shown(other), self.stderr(third))
        self.assertIsNone(first.poll())

    def test_the_saver_covers_both_outputs_above_a_panel_and_a_focused_window_and_a_held_key_ends_nothing(self):
        sway = self.compositor_with_panel()
        terminal = subprocess.Popen(["weston-terminal"], env=sway.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (terminal.kill(), terminal.wait()))
        self.assertTrue(poll(lambda: "weston.wayland-terminal" in sway.tree(), 10), "no window")
        saver = self.start(sway, "/s")
        for output in ("HEADLESS-1", "HEADLESS-2"):
            census = poll(lambda: only_snow(pixel_census(sway.screenshot(output)[2])), 10)
            self.assertIsNotNone(census, f"{output}: {pixel_census(sway.screenshot(output)[2])} {self.stderr(saver)}")
        with open(f"/proc/{saver.pid}/maps") as f:
            self.assertNotIn("libqwayland", f.read(), "the toolkit on the compositor too")
        # Held past the toolkit's own repeat delay: a repeat it made up would end the saver.
        typing = subprocess.Popen(["wtype", "-P", "a", "-s", "1500", "-p", "a"], env=sway.env())
        self.addCleanup(typing.wait)
        self.assertIsNone(poll(lambda: saver.poll() is not None, 1.0), "ended while the key was held")
        self.assertEqual(saver.wait(5), 0, self.stderr(saver))

    def test_the_readmes_swayidle_line_starts_the_saver_when_idle_and_a_key_ends_it(self):
        watcher = readmes_swayidle_line(self, self.exe, 1, self.desktop.env())
        census = poll(lambda: only_snow(pixel_census(self.desktop.screenshot("HEADLESS-1")[2])), 10)
        self.assertIsNotNone(census, "no saver after a second of idle")
        self.assertEqual(len(alive(self.exe)), 1)
        self.desktop.run("wtype", "x")
        self.assertTrue(poll(lambda: not alive(self.exe), 5), "the saver still runs after a key")
        self.assertIsNone(watcher.poll())

    def test_a_second_saver_in_the_same_session_ends_silently(self):
        first = self.start(self.desktop, "/s")
        self.assertTrue(poll(lambda: pixel_census(self.desktop.screenshot("HEADLESS-1")[2])[1] > 0, 10))
        second = self.start(self.desktop, "/s")
        self.assertEqual(second.wait(5), 0)
        self.assertEqual(self.stderr(second), "")
        self.assertIsNone(first.poll())

    def test_a_compositor_that_goes_away_under_the_saver_ends_it_with_a_message(self):
        saver = self.start(self.desktop, "/s")
        self.assertTrue(poll(lambda: pixel_census(self.desktop.screenshot("HEADLESS-1")[2])[1] > 0, 10))
        self.desktop.kill()
        self.assertEqual(saver.wait(5), 1)
        self.assertIn("snowsaver: lost the connection to the display\n", self.stderr(saver))

    def test_a_compositor_that_goes_away_under_the_dialog_ends_it_with_a_message(self):
        dialog = self.start(self.desktop, "/c")
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))
        self.desktop.kill()
        self.assertEqual(dialog.wait(5), 1)
        self.assertIn("snowsaver: lost the connection to the display\n", self.stderr(dialog))

    def test_the_dialog_reads_and_writes_the_mode_file(self):
        mode = os.path.join(self.work, "SnowMode.dat")
        with open(mode, "wb") as f:
            f.write(b"1")
        give_to_unprivileged(mode)
        dialog = self.start(self.desktop, "/c")
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))
        # The whole client area, under the compositor's own title bar.
        shown = self.dialog_node(self.desktop)["window_rect"]
        self.assertEqual(shown["width"], 375)
        self.assertEqual(shown["height"], 200)
        # Return is OK: the mode read, not the default 3, is written back in the file's own form.
        # Typed again until it lands: the window is in the tree a moment before it has the keys.
        poll(lambda: self.desktop.run("wtype", "-k", "Return") and dialog.poll() is not None or
             poll(lambda: dialog.poll() is not None, 0.3), 10)
        self.assertEqual(dialog.wait(5), 0, self.stderr(dialog))
        with open(mode, "rb") as f:
            self.assertEqual(f.read(), b" 1 \r\n")

    def test_no_compositor_and_no_x_display(self):
        env = self.desktop.env()
        env["WAYLAND_DISPLAY"] = "wayland-none"
        proc = self.start(self.desktop, "/s", env=env)
        self.assertEqual(proc.wait(5), 1)
        self.assertEqual(self.stderr(proc), "snowsaver: cannot open display\n")


@unittest.skipUnless(available("sway"), "needs sway")
class UnansweringCompositorTest(ProgramOnSway):
    """A start meets a socket that never answers or a display that refuses the toolkit: it says
    "cannot open display" and ends with status 1, within 3 s, and never hangs or aborts."""

    def program(self, socket, *args):
        env = self.desktop.env()
        env["WAYLAND_DISPLAY"] = socket
        return self.start(self.desktop, *args, env=env)

    def last_line(self, proc):
        """What the program said last: the toolkit may have spoken first."""
        return (self.stderr(proc).splitlines() or [""])[-1]

    def assertCannotOpen(self, socket):
        for args in (("/s",), ("/c",)):
            with self.subTest(args=args):
                proc = self.program(socket, *args)
                try:
                    status = proc.wait(6)
                except subprocess.TimeoutExpired:
                    self.fail(f"{args} still waits on {socket}")
                self.assertEqual((status, self.last_line(proc)), (1, "snowsaver: cannot open display"))

    def test_a_socket_whose_queue_is_full(self):
        path = os.path.join(self.work, "full")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(path)
        os.chmod(path, 0o777)   # anyone's, as a world-writable socket is
        listener.listen(0)
        while True:   # connects nobody accepts, until the queue takes no more
            waiting = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.addCleanup(waiting.close)
            waiting.setblocking(False)
            try:
                waiting.connect(path)
            except BlockingIOError:
                break
        self.assertCannotOpen(path)

    def test_a_stopped_compositor(self):
        os.killpg(self.desktop.proc.pid, signal.SIGSTOP)
        self.addCleanup(lambda: os.killpg(self.desktop.proc.pid, signal.SIGCONT))
        self.assertCannotOpen(self.desktop.socket)

    def test_a_compositor_that_answers_the_first_connection_and_refuses_the_next(self):
        path = os.path.join(self.work, "once")
        compositor = os.path.join(self.desktop.runtime, self.desktop.socket)

        def answer_once():
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(path)
            give_to_unprivileged(path)
            listener.listen(1)
            yield
            client, _ = listener.accept()
            listener.close()
            os.unlink(path)
            with client, socket.socket(socket.AF_UNIX) as upstream:
                upstream.connect(compositor)
                ends = {client: upstream, upstream: client}
                while True:
                    for end in select.select(list(ends), [], [], 10)[0]:
                        data = end.recv(65536)
                        if not data:
                            return
                        ends[end].sendall(data)

        for args in (("/c",), ("/s",)):
            with self.subTest(args=args):
                relay = answer_once()
                next(relay)
                thread = threading.Thread(target=lambda: next(relay, None), daemon=True)
                thread.start()
                proc = self.program(path, *args)
                self.assertEqual((proc.wait(10), self.last_line(proc)), (1, "snowsaver: cannot open display"))
                thread.join(10)


class ProgramOnSwayWithXWayland(ProgramOnSway):
    def compositor(self):
        sway = Sway(xwayland=True)
        self.addCleanup(sway.stop)
        return sway

    def through_xwayland(self):
        """The environment of a copy that is an X11 client of the compositor's XWayland."""
        return {**self.desktop.env(), "DISPLAY": f":{self.desktop.x_display()}", "QT_QPA_PLATFORM": "xcb"}


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg", "Xwayland"), "needs sway, grim, wtype and XWayland")
class OneCopyPerSessionTest(ProgramOnSwayWithXWayland):
    def test_a_native_copy_and_one_through_xwayland_count_as_one(self):
        native, xwayland = self.desktop.env(), self.through_xwayland()
        for first, second in ((native, xwayland), (xwayland, native)):
            with self.subTest(first="native" if first is native else "through XWayland"):
                dialog = self.start(self.desktop, "/c", env=first)
                self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))
                saver = self.start(self.desktop, "/s", env=second)
                self.assertEqual(saver.wait(5), 0)
                self.assertEqual(self.stderr(saver), "")
                self.assertIsNone(dialog.poll())
                os.killpg(dialog.pid, signal.SIGKILL)
                dialog.wait()
                self.assertTrue(poll(lambda: not self.dialog_node(self.desktop), 10))


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg", "Xwayland"), "needs sway, grim, wtype and XWayland")
@unittest.skipUnless(root_available(), f"hiding the toolkit's Wayland plugin {NEEDS_ROOT}")
class WithoutTheToolkitsWaylandPluginTest(ProgramOnSwayWithXWayland):
    """The toolkit's Wayland platform is a package of its own, which a user may lack: the saver needs
    none of it, and the dialog goes to XWayland where there is one."""

    def setUp(self):
        super().setUp()
        platforms = glob.glob("/usr/lib/*/qt6/plugins/platforms")
        self.assertEqual(len(platforms), 1, platforms)
        kept = os.path.join(self.work, "platforms")
        os.mkdir(kept)
        for name in os.listdir(platforms[0]):
            if not name.startswith("libqwayland"):
                shutil.copy(os.path.join(platforms[0], name), kept)
        os.chmod(self.work, 0o755)
        me = [] if os.getuid() == 0 else ["setpriv", f"--reuid={os.getuid()}", f"--regid={os.getgid()}",
                                          "--clear-groups"]
        script = 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
        self.hidden = lambda env: lambda command: as_root(
            ["unshare", "-m", "sh", "-c", script, "sh", kept, platforms[0], *me, *command], env)

    def start_hidden(self, *args, env):
        return self.start(self.desktop, *args, env=env, wrap=self.hidden(env))

    def test_the_saver_runs_and_the_dialog_takes_xwayland_or_says_there_is_no_display(self):
        saver = self.start_hidden("/s", env=self.desktop.env())
        census = poll(lambda: only_snow(pixel_census(self.desktop.screenshot("HEADLESS-1")[2])), 10)
        self.assertIsNotNone(census, self.stderr(saver))
        self.desktop.run("wtype", "x")
        self.assertEqual(saver.wait(5), 0, self.stderr(saver))

        alone = self.start_hidden("/c", env=self.desktop.env())
        self.assertEqual(alone.wait(10), 1)
        self.assertEqual(self.stderr(alone), "snowsaver: cannot open display\n")

        env = {**self.through_xwayland(), "QT_QPA_PLATFORM": ""}
        dialog = self.start_hidden("/c", env=env)
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))
        self.assertEqual(self.dialog_node(self.desktop)["shell"], "xwayland")


def changed(before, after):
    """How many bytes differ between two pictures of the same size."""
    difference = (int.from_bytes(before, "little") ^ int.from_bytes(after, "little")).to_bytes(len(before), "little")
    return len(difference) - difference.count(0)


class OnASeat:
    """The saver's surfaces on a desktop whose seat is an X server's keyboard: they cover every output,
    keep the keys from the window that had them, and end when a window mapped later takes the keys."""

    def setUp(self):
        self.desktop = self.COMPOSITOR()
        self.addCleanup(self.desktop.stop)

    def start(self):
        snow = Snow(self.desktop)
        self.addCleanup(snow.stop)
        self.assertEqual(snow.first, "field {}x{} {}\n".format(*self.desktop.field, self.SURFACE), snow.stderr())
        # These compositors render on the processor: with the whole suite running beside them, a
        # frame of both outputs can take seconds.
        self.assertTrue(poll(lambda: all(map(only_snow, self.censuses())), 30), self.censuses())
        return snow

    def censuses(self):
        return [pixel_census(output) for output in self.desktop.outputs()]

    def open_window(self):
        """A terminal, once it shows."""
        before = self.desktop.screenshot()[2]
        terminal = subprocess.Popen(["weston-terminal"], env=self.desktop.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (terminal.kill(), terminal.wait()))
        return poll(lambda: changed(before, self.desktop.screenshot()[2]) > 50000, 10)

    def test_covers_every_output_above_a_focused_window_and_a_held_key_ends_nothing_its_release_does(self):
        self.assertTrue(self.open_window(), "no window")
        snow = self.start()
        self.desktop.xdotool("keydown", "a")
        self.assertIsNone(snow.ended(1.0), "ended while the key was held")
        self.desktop.xdotool("keyup", "a")
        self.assertEqual(snow.ended(), "key")

    def test_a_window_mapped_later_ends_it_at_once_when_it_takes_the_keys(self):
        snow = self.start()
        self.open_window()
        self.assertEqual(snow.ended(), "keys lost")


@unittest.skipUnless(available("kwin_wayland", "dbus-daemon", "weston-terminal", "xdotool", "xset"), "needs KWin")
class KWinTest(OnASeat, unittest.TestCase):
    COMPOSITOR, SURFACE = KWin, "layer"


@unittest.skipUnless(available("gnome-shell", "dbus-daemon", "gdbus", "weston-terminal", "xdotool", "xset"),
                     "needs GNOME Shell")
class GnomeShellTest(OnASeat, unittest.TestCase):
    COMPOSITOR, SURFACE = GnomeShell, "toplevel"


@unittest.skipUnless(available("weston", "weston-terminal", "xdotool", "xset"), "needs weston")
class WestonTest(OnASeat, unittest.TestCase):
    """Without the layer shell, and with a panel, which the saver's fullscreen window covers."""
    COMPOSITOR, SURFACE = Weston, "toplevel"

    def test_the_saver_itself_covers_the_output(self):
        exe = os.path.join(self.desktop.home, "snowsaver")
        shutil.copy(built("SNOWSAVER", "bin/snowsaver"), exe)
        saver = subprocess.Popen([exe, "/s"], env=self.desktop.env(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (saver.kill(), saver.wait()))
        self.assertTrue(poll(lambda: all(map(only_snow, self.censuses())), 10), self.censuses())


class ProgramOnASeat:
    """The program itself on a desktop of OnASeat's, with ProgramOnSway's means: its dialog shows and
    stores."""

    def compositor(self):
        desktop = self.COMPOSITOR()
        self.addCleanup(desktop.stop)
        return desktop

    def test_the_dialog_shows_and_writes_the_mode_file(self):
        mode = os.path.join(self.work, "SnowMode.dat")
        with open(mode, "wb") as f:
            f.write(b"2")
        give_to_unprivileged(mode)
        before = self.desktop.screenshot()[2]
        dialog = self.start(self.desktop, "/c")
        shown = poll(lambda: changed(before, self.desktop.screenshot()[2]) > 50000, 10)
        self.assertTrue(shown, self.stderr(dialog))
        # Typed again until it lands: the window shows a moment before it has the keys.
        poll(lambda: self.desktop.xdotool("key", "Return") or poll(lambda: dialog.poll() is not None, 0.3), 10)
        self.assertEqual(dialog.wait(5), 0, self.stderr(dialog))
        with open(mode, "rb") as f:
            self.assertEqual(f.read(), b" 2 \r\n")

    def assertIdleStartEndedByAKey(self, watcher):
        found = poll(lambda: all(map(only_snow, map(pixel_census, self.desktop.outputs()))), 30)
        self.assertIsNotNone(found, "no saver after the idle time")
        self.assertEqual(len(alive(self.exe)), 1)
        self.desktop.xdotool("key", "x")
        self.assertTrue(poll(lambda: not alive(self.exe), 5), "the saver still runs after a key")
        self.assertIsNone(watcher.poll())


@unittest.skipUnless(available("weston", "xdotool", "xset"), "needs weston")
class ProgramOnWestonTest(ProgramOnASeat, ProgramOnSway):
    COMPOSITOR = Weston


@unittest.skipUnless(available("kwin_wayland", "dbus-daemon", "xdotool", "xset", "swayidle"), "needs KWin")
class ProgramOnKWinTest(ProgramOnASeat, ProgramOnSway):
    COMPOSITOR = KWin

    def test_the_readmes_swayidle_line_starts_the_saver_when_idle_and_a_key_ends_it(self):
        self.assertIdleStartEndedByAKey(readmes_swayidle_line(self, self.exe, 1, self.desktop.env()))


@unittest.skipUnless(available("gnome-shell", "dbus-daemon", "gdbus", "xdotool", "xset"), "needs GNOME Shell")
class ProgramOnGnomeShellTest(ProgramOnASeat, ProgramOnSway):
    COMPOSITOR = GnomeShell

    def test_the_readmes_loop_starts_the_saver_when_idle_and_a_key_ends_it(self):
        with open(os.path.join(REPO, "README.md")) as f:
            loop = re.search(r"^(while sleep 10; do\n.*?\ndone)\n", f.read(), re.M | re.S)
        self.assertIsNotNone(loop, "the README's GNOME loop")
        # Its times shortened to seconds; it runs on the session's bus, which lets in its user only.
        loop = loop.group(1).replace("sleep 10", "sleep 1").replace("300000", "2000")
        loop = loop.replace("snowsaver /s", f"{self.exe} /s")
        give_to_unprivileged(self.work, self.exe)
        watcher = subprocess.Popen(self.desktop.as_its_user(["sh", "-c", loop]), env=self.desktop.bus_env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: (os.killpg(watcher.pid, signal.SIGKILL), watcher.wait()))
        self.assertIdleStartEndedByAKey(watcher)


if __name__ == "__main__":
    unittest.main()
