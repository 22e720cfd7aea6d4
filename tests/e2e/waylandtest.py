"""What the tests on Wayland desktops share: the snowfall on the saver's own surfaces, which
wayland_snow runs as the saver does; the program itself on a desktop, sway unless a test names
another; and the cases of a desktop whose seat is an X server's keyboard, KWin's, GNOME Shell's
and weston's on their x11 backends."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

from framework_test import alive
from pictures import changed, only_snow, pixel_census
from poll import poll
from programs import REPO, built
from users import give_to_unprivileged
from wayland import Sway

WAYLAND_SNOW = os.environ.get("WAYLAND_SNOW") or os.path.join(os.path.dirname(built("SNOWSAVER", "bin/snowsaver")),
                                                              "..", "tests", "wayland_snow")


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
