"""The test base of the end-to-end tier: the built program under a private Xvfb.

Each test class gets its own X display; each test gets a fresh copy of the executable in
a folder of its own, because the program keeps SnowMode.dat beside itself and runs once per
executable file and display.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import wine
from poll import poll
from programs import WINE_BUILD, Program, executable
from users import NOBODY, UNPRIVILEGED, as_unprivileged
from xclient import XClient
from xvfb import SCREEN_H, SCREEN_W, Xvfb


class DisplayTestCase(unittest.TestCase):
    """One Xvfb for the class, of SCREEN's size; a fresh program folder for each test."""

    SCREEN = (SCREEN_W, SCREEN_H)

    @classmethod
    def setUpClass(cls):
        cls.exe_source = executable()
        cls.xvfb = Xvfb(*cls.SCREEN)
        cls.display = cls.xvfb.name
        cls.x = XClient(cls.xvfb.number)
        cls.prefixes = {}
        if WINE_BUILD:
            # A process on another display than its server's would put its window there.
            cls.prefixes[os.getuid()] = cls._start_wine(os.getuid())

    @classmethod
    def _start_wine(cls, uid):
        main = wine.main_prefix(WINE_BUILD)
        place = os.path.join(wine.folder(WINE_BUILD), f"{uid}-display{cls.xvfb.number}")
        os.makedirs(place, exist_ok=True)
        prefix = os.path.join(place, "prefix")
        if uid == os.getuid():
            wine.copy_prefix(main, prefix)
        else:
            os.chmod(place, 0o755)
            wine.nobody_prefix(main, prefix)
        env = cls._wine_env(prefix, uid)
        command = [wine.WINESERVER, "-p"], [wine.WINE, "wineboot"]
        for c in command:
            if uid != os.getuid():
                c = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *c]
            subprocess.run(c, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        return prefix

    @classmethod
    def _wine_env(cls, prefix, uid):
        env = wine.environment(prefix, {"DISPLAY": cls.display})
        env["HOME"] = os.path.join(os.path.dirname(prefix), "home")
        os.makedirs(env["HOME"], exist_ok=True)
        os.chown(env["HOME"], uid, uid)
        return env

    @classmethod
    def tearDownClass(cls):
        for uid, prefix in cls.prefixes.items():
            command = [wine.WINESERVER, "-k"]
            if uid != os.getuid():
                command = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *command]
            subprocess.run(command, env=cls._wine_env(prefix, uid), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.x.close()
        cls.xvfb.stop()

    def setUp(self):
        self._work = tempfile.mkdtemp(prefix="snowsaver-e2e-")
        os.chmod(self._work, 0o755)
        self.folder = os.path.join(self._work, "app")
        os.mkdir(self.folder, 0o755)
        self.exe = os.path.join(self.folder, os.path.basename(self.exe_source))
        shutil.copy(self.exe_source, self.exe)
        os.chmod(self.exe, 0o755)
        self.mode_path = os.path.join(self.folder, "SnowMode.dat")
        # The file as the program names it in its messages.
        self.mode_name = wine.windows_path(self.mode_path) if WINE_BUILD else self.mode_path
        self._programs = []
        self.addCleanup(self._clean)

    def _clean(self):
        for p in self._programs:
            p.kill()
        # A failed test may leave a key or button down for the next one.
        self.xdotool("keyup", "a")
        for button in ("1", "3"):
            self.xdotool("mouseup", button)
        shutil.rmtree(self._work, ignore_errors=True)

    # --- running things on the display

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("XAUTHORITY", "WAYLAND_DISPLAY", "SESSION_MANAGER", "QT_QPA_PLATFORM")}
        env["DISPLAY"] = self.display
        env["QT_QPA_PLATFORM"] = "xcb"
        return env

    def start(self, *args, unprivileged=False, wrap=None, env=None):
        """The program with args; wrap, if given, turns that command into the one to run; env
        replaces variables of the environment, a value of None removes one."""
        command = [wine.WINE, self.exe, *args] if WINE_BUILD else [self.exe, *args]
        if wrap:
            command = wrap(command)
        environment = self.env()
        if WINE_BUILD:
            uid = NOBODY if unprivileged and os.getuid() == 0 else os.getuid()
            if uid not in self.prefixes:
                self.prefixes[uid] = self._start_wine(uid)
            environment = self._wine_env(self.prefixes[uid], uid)
            if uid != os.getuid():
                command = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *command]
        elif unprivileged:
            # root ignores permissions; and an unprivileged program reads no home of the tests' user.
            command = as_unprivileged(command)
            environment["HOME"] = environment["XDG_RUNTIME_DIR"] = self._runtime(UNPRIVILEGED)
        else:
            environment["XDG_RUNTIME_DIR"] = self._runtime(os.getuid())
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        err_path = os.path.join(self._work, f"stderr{len(self._programs)}.txt")
        with open(err_path, "wb") as err:
            proc = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
        program = Program(proc, err_path)
        self._programs.append(program)
        return program

    def _runtime(self, uid):
        # The toolkit wants a private runtime folder and makes one in /tmp when it has none.
        path = os.path.join(self._work, f"runtime-{uid}")
        if not os.path.isdir(path):
            os.mkdir(path, 0o700)
            if uid != os.getuid():
                os.chown(path, uid, uid)
        return path

    def tool(self, *command):
        result = subprocess.run(command, env=self.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"{command} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30).stdout.decode()

    def visible_windows(self, name):
        """Ids of the viewable windows whose title is exactly name."""
        out = self.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(name) + "$")
        return [int(line) for line in out.split()]

    def wait_window(self, name, timeout=10, program=None):
        found = poll(lambda: self.visible_windows(name) or (program and not program.running()), timeout)
        if not isinstance(found, list):
            why = "the program ended" if found else f"none within {timeout} s"
            extra = f"; stderr: {program.stderr()!r}" if program else ""
            self.fail(f'no window "{name}": {why}{extra}')
        self.assertEqual(len(found), 1, f'windows "{name}": {found}')
        return found[0]

    def wait_grabs(self, program, timeout=10):
        """Until the saver holds the keyboard and the pointer, which it takes once its window shows:
        input sent before could go to another window. Under Wine there are no grabs, and the input
        goes to the window under the pointer, the saver's once it shows."""
        if WINE_BUILD:
            return
        held = poll(lambda: self.x.grabs_refused() == (True, True) or not program.running(), timeout)
        if not held or not program.running():
            why = "the program ended" if held else f"not within {timeout} s: {self.x.grabs_refused()}"
            self.fail(f"no grab of the keyboard and the pointer: {why}; stderr: {program.stderr()!r}")

    def window_info(self, window):
        """Absolute geometry and the flags xwininfo reports of a window."""
        out = self.tool("xwininfo", "-id", str(window))
        fields = dict(re.findall(r"^\s*([A-Za-z -]+):\s*(.*)$", out, re.M))
        return {
            "x": int(fields["Absolute upper-left X"]),
            "y": int(fields["Absolute upper-left Y"]),
            "width": int(fields["Width"]),
            "height": int(fields["Height"]),
            "override_redirect": fields["Override Redirect State"] == "yes",
        }

    def focus(self, window):
        # No window manager gives focus here, so do what clicking the title bar would.
        self.xdotool("windowfocus", "--sync", str(window))

    def key(self, *keys):
        self.xdotool("key", "--delay", "50", *keys)

    def move_pointer(self, x, y):
        self.xdotool("mousemove", str(x), str(y))
        self.x.sync()

    def click(self, x, y, button="1"):
        self.move_pointer(x, y)
        self.xdotool("click", button)
        if WINE_BUILD:
            # A window's queue hands out posted messages before input: a close box sent at once
            # would overtake the click.
            time.sleep(0.3)

    def screenshot(self):
        """The whole screen as bytes, 3 per pixel, row by row."""
        png = os.path.join(self._work, "screen.png")
        self.tool("import", "-window", "root", png)
        rgb = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True, timeout=30).stdout
        self.assertEqual(len(rgb), self.SCREEN[0] * self.SCREEN[1] * 3)
        return rgb

    # --- assertions on programs

    def assertOnlyEverCovered(self, window):
        """That the window, from watch_root on, was viewable only over the whole screen: never
        first at its design's place, not for a single frame."""
        self.assertEqual(self.x.viewable_geometries().get(window), [(0, 0, *self.SCREEN)])

    def assertExits(self, program, status=0, timeout=5):
        code = program.wait(timeout)
        if code is None:
            program.kill()  # or it would hold the single-instance lock against the next case
            self.fail(f"still running after {timeout} s; stderr: {program.stderr()!r}")
        self.assertEqual(code, status, f"exit status; stderr: {program.stderr()!r}")

    def assertKeepsRunning(self, program, settle=0.4):
        """Long enough for the program to have handled what it was just sent."""
        self.x.sync()
        self.assertIsNone(program.wait(settle), f"ended; stderr: {program.stderr()!r}")

    # --- the mode file

    def write_mode(self, data):
        with open(self.mode_path, "wb") as f:
            f.write(data)

    def read_mode(self):
        with open(self.mode_path, "rb") as f:
            return f.read()
