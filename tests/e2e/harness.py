"""Shared harness for the end-to-end tests: the built program under a private Xvfb.

Each test class gets its own X display; each test gets a fresh copy of the executable in
a folder of its own, because the program keeps SnowMode.dat beside itself and runs once per
executable file and display.
"""

import contextlib
import functools
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

import wine

SCREEN_W, SCREEN_H = 1280, 1024
NOBODY = 65534

_REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The Windows build, when its folder is given: the programs are its .scr and .exe, run under Wine,
# one prefix and one wine server per display.
WINE_BUILD = os.environ.get("WINE_BUILD")

# The GTK programs the tests start (metacity, xscreensaver's settings, MATE's saver) probe GLX as
# they open the display, and on a loaded machine that probe of Xvfb's software GL can hang for good.
os.environ.setdefault("GDK_GL", "disable")


def built(variable, relative):
    """A built program: the path in the environment variable, else its place under build/."""
    path = os.environ.get(variable) or os.path.join(_REPO, "build", relative)
    if not os.path.isfile(path):
        raise FileNotFoundError(f"no program at {path}: build it or set {variable}")
    return path


def executable():
    if WINE_BUILD:
        return built("SNOWSAVER_SCR", "../build-windows/bin/snowsaver.scr")
    return built("SNOWSAVER", "bin/snowsaver")


def hack_executable():
    return built("SNOWSAVER_HACK", "bin/snowsaver-hack")


def installed_executable():
    """The program as built for installing, which keeps the setting in the user's configuration
    folder: ./x test builds it in build-install. None when there is none."""
    path = os.environ.get("SNOWSAVER_INSTALLED") or os.path.join(_REPO, "build-install", "bin", "snowsaver")
    return path if os.path.isfile(path) else None


def only_on_linux(reason):
    """Skips a test that the Windows build cannot take, saying why."""
    return unittest.skipIf(WINE_BUILD, reason)


# Who runs what must not run as root (xscreensaver, a user the files deny): nobody when the tests
# are root, else the tests' own user.
UNPRIVILEGED = NOBODY if os.getuid() == 0 else os.getuid()


def back_to_unprivileged():
    """The prefix that runs a command as UNPRIVILEGED from root, as_root's commands included."""
    return ["setpriv", f"--reuid={UNPRIVILEGED}", f"--regid={UNPRIVILEGED}", "--clear-groups"]


def as_unprivileged(command):
    return list(command) if UNPRIVILEGED == os.getuid() else back_to_unprivileged() + list(command)


def give_to_unprivileged(*paths):
    if UNPRIVILEGED != os.getuid():
        for path in paths:
            os.chown(path, UNPRIVILEGED, UNPRIVILEGED)


@functools.cache
def root_available():
    """Whether as_root can run a command: the tests are root, or sudo lets their user in without a
    password, as the README has people run them."""
    return os.getuid() == 0 or shutil.which("sudo") is not None and subprocess.run(
        ["sudo", "-n", "true"], stdin=subprocess.DEVNULL, capture_output=True).returncode == 0


NEEDS_ROOT = "needs root, or sudo without a password"


def as_root(command, env):
    """command as root, for what only root may do (a private mount): through sudo, which keeps
    nothing of the environment but env, when the tests are not root."""
    if os.getuid() == 0:
        return list(command)
    return ["sudo", "-n", "env", "-i", *(f"{k}={v}" for k, v in env.items()), *command]


def poll(predicate, timeout, interval=0.05):
    """The first truthy value of predicate() within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Xvfb:
    def __init__(self, width=SCREEN_W, height=SCREEN_H):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
             "-screen", "0", f"{width}x{height}x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not report its display")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display")
                number += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.number = int(number)
        self.name = f":{self.number}"

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def crash(self):
        """Gone at once, as a server that dies: no client is closed down first, so no
        window is destroyed and no event sent before the connections break."""
        self.proc.kill()
        self.proc.wait()
        for leftover in (f"/tmp/.X{self.number}-lock", f"/tmp/.X11-unix/X{self.number}"):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(leftover)


def _pad(n):
    return -n % 4


class XClient:
    """Just enough of the X protocol to watch windows being mapped and to send the
    close-box message, which no command-line tool here sends without a window manager."""

    def __init__(self, display_number):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{display_number}")
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        status, _, _, _, length = struct.unpack("<BBHHH", self._recv(8))
        body = self._recv(length * 4)
        if status != 1:
            raise RuntimeError("X server refused the connection")
        vendor_len = struct.unpack_from("<H", body, 16)[0]
        formats = body[21]
        self._id_base, self._id_mask = struct.unpack_from("<II", body, 4)
        self._ids = 0
        self.root = struct.unpack_from("<I", body, 32 + vendor_len + _pad(vendor_len) + 8 * formats)[0]
        self.seq = 0
        self.events = []

    def close(self):
        self.sock.close()

    def _recv(self, n):
        # Into one buffer: an image of the screen comes in hundreds of pieces.
        data = bytearray(n)
        view, got = memoryview(data), 0
        while got < n:
            chunk = self.sock.recv_into(view[got:])
            if not chunk:
                raise RuntimeError("X server closed the connection")
            got += chunk
        return bytes(data)

    def new_id(self):
        """A fresh resource id of this connection's own."""
        self._ids += 1
        return self._id_base | self._ids * (self._id_mask & -self._id_mask)

    def _request(self, data):
        self.sock.sendall(data)
        self.seq = (self.seq + 1) & 0xFFFF
        return self.seq

    def _reply(self, seq):
        while True:
            packet = self._recv(32)
            if packet[0] == 1:
                packet += self._recv(struct.unpack_from("<I", packet, 4)[0] * 4)
                if struct.unpack_from("<H", packet, 2)[0] == seq:
                    return packet
            else:
                self._incoming(packet)

    def _incoming(self, packet):
        """An error or an event, as it arrives."""
        if packet[0] == 0:
            raise RuntimeError(f"X error {packet[1]} for request {packet[10]}")
        self.events.append(packet)

    def pump(self, until):
        """Takes in what arrives before the monotonic time until."""
        while True:
            left = until - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return
            self._incoming(self._recv(32))

    def sync(self):
        self._reply(self._request(struct.pack("<BxH", 43, 1)))  # GetInputFocus

    def extension(self, name):
        """The major opcode and first event code of an extension."""
        n = name.encode()
        reply = self._reply(self._request(struct.pack("<BxHHxx", 98, 2 + (len(n) + 3) // 4, len(n))
                                          + n + b"\0" * _pad(len(n))))  # QueryExtension
        if not reply[8]:
            raise RuntimeError(f"the X server has no {name}")
        return reply[9], reply[10]

    def intern_atom(self, name):
        n = name.encode()
        seq = self._request(struct.pack("<BBHHxx", 16, 0, 2 + (len(n) + 3) // 4, len(n))
                            + n + b"\0" * _pad(len(n)))
        return struct.unpack_from("<I", self._reply(seq), 8)[0]

    def watch_root(self):
        substructure_notify = 1 << 19
        self._request(struct.pack("<BxHIII", 2, 4, self.root, 0x800, substructure_notify))
        self.sync()
        self.events.clear()

    def mapped_windows(self):
        """Windows mapped on the root since watch_root, in order. Under Wine, not the input-only
        window it maps over a full-screen window a moment after it, to clip the pointer."""
        self.sync()
        mapped = [struct.unpack_from("<I", e, 8)[0] for e in self.events if e[0] & 0x7F == 19]
        return [w for w in mapped if not (WINE_BUILD and self.input_only(w))]

    def viewable_geometries(self):
        """For each window mapped on the root since watch_root, every (x, y, width, height) it
        was viewable at, in order and without repeats. From the server's notices, which a window
        shown for a single frame cannot slip past, as it can slip between two polls."""
        self.sync()
        geometry, mapped, seen = {}, set(), {}
        for e in self.events:
            code = e[0] & 0x7F
            if code in (16, 22):  # CreateNotify, ConfigureNotify: the window's new geometry
                window = struct.unpack_from("<I", e, 8)[0]
                geometry[window] = struct.unpack_from("<hhHH", e, 12 if code == 16 else 16)
            elif code in (19, 18):  # MapNotify, UnmapNotify
                window = struct.unpack_from("<I", e, 8)[0]
                (mapped.add if code == 19 else mapped.discard)(window)
            else:
                continue
            if window in mapped and window in geometry:
                shown = seen.setdefault(window, [])
                if not shown or shown[-1] != geometry[window]:
                    shown.append(geometry[window])
        return seen

    def grabs_refused(self):
        """Whether another client holds the keyboard and the pointer, as (keyboard, pointer): a grab
        of this client's is refused. One that is not is let go at once."""
        now, asynchronous = 0, 1
        keyboard = self._reply(self._request(struct.pack("<BBHIIBBxx", 31, 0, 4, self.root, now,
                                                         asynchronous, asynchronous)))[1]  # GrabKeyboard
        pointer = self._reply(self._request(struct.pack("<BBHIHBBIII", 26, 0, 6, self.root, 0, asynchronous,
                                                        asynchronous, 0, 0, now)))[1]  # GrabPointer
        already_grabbed = 1
        if keyboard != already_grabbed:
            self._request(struct.pack("<BxHI", 32, 2, now))  # UngrabKeyboard
        if pointer != already_grabbed:
            self._request(struct.pack("<BxHI", 27, 2, now))  # UngrabPointer
        self.sync()
        return keyboard == already_grabbed, pointer == already_grabbed

    def input_only(self, window):
        reply = self._reply(self._request(struct.pack("<BxHI", 3, 2, window)))  # GetWindowAttributes
        return struct.unpack_from("<H", reply, 12)[0] == 2

    def cursor_image(self):
        """The ARGB pixels of the pointer's current image, by the XFIXES extension."""
        opcode, _ = self.extension("XFIXES")
        self._reply(self._request(struct.pack("<BBHII", opcode, 0, 3, 4, 0)))  # QueryVersion
        reply = self._reply(self._request(struct.pack("<BBH", opcode, 4, 1)))  # GetCursorImage
        width, height = struct.unpack_from("<HH", reply, 12)
        return struct.unpack_from(f"<{width * height}I", reply, 32)

    def property_cardinals(self, window, name, type_atom=6):
        """The 32-bit values of a window property, CARDINAL unless told, empty when it has none."""
        seq = self._request(struct.pack("<BBHIIIII", 20, 0, 6, window, self.intern_atom(name),
                                        type_atom, 0, 1 << 20))  # GetProperty
        reply = self._reply(seq)
        if reply[1] != 32:
            return ()
        count = struct.unpack_from("<I", reply, 16)[0]
        return struct.unpack_from(f"<{count}I", reply, 32)

    def property_atoms(self, window, name):
        return self.property_cardinals(window, name, type_atom=4)

    def create_window(self, x, y, width, height, pixel=0, input_only=False):
        """A window of one colour, mapped, outside any window manager's care: a notification, or the
        window a screen-saver framework hands its hacks. An input-only one has no pixels at all."""
        window = self.new_id()
        back_pixel, override_redirect = 0x2, 0x200
        if input_only:
            self._request(struct.pack("<BBHIIhhHHHHIII", 1, 0, 9, window, self.root, x, y, width, height,
                                      0, 2, 0, override_redirect, 1))  # CreateWindow, InputOnly
        else:
            self._request(struct.pack("<BBHIIhhHHHHIIII", 1, 0, 10, window, self.root, x, y, width, height,
                                      0, 1, 0, back_pixel | override_redirect, pixel, 1))  # CreateWindow
        self._request(struct.pack("<BxHI", 8, 2, window))  # MapWindow
        self.sync()
        return window

    def resize_window(self, window, width, height):
        self._request(struct.pack("<BxHIHxxII", 12, 5, window, 0x4 | 0x8, width, height))  # ConfigureWindow
        self.sync()

    def destroy_window(self, window):
        self._request(struct.pack("<BxHI", 4, 2, window))  # DestroyWindow
        self.sync()

    def frame_extents_answered(self, timeout):
        """Whether a window manager tells within timeout what a program asks before it maps its
        window: the frame the window will have. Asked for a window of this client's, never mapped,
        and asked again while unanswered: a manager still starting has not yet heard the first."""
        window = self.new_id()
        self._request(struct.pack("<BBHIIhhHHHHII", 1, 0, 8, window, self.root, 0, 0, 1, 1,
                                  0, 1, 0, 0))  # CreateWindow
        request = self.intern_atom("_NET_REQUEST_FRAME_EXTENTS")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, request, 0, 0, 0, 0, 0)
        redirect = 0x80000 | 0x100000  # SubstructureNotify, SubstructureRedirect
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                self._request(struct.pack("<BBHII", 25, 0, 11, self.root, redirect) + event)  # SendEvent
                if poll(lambda: self.property_cardinals(window, "_NET_FRAME_EXTENTS"), 0.5):
                    return True
            return False
        finally:
            self.destroy_window(window)

    def stacking(self):
        """The root's children, bottom to top."""
        reply = self._reply(self._request(struct.pack("<BxHI", 15, 2, self.root)))  # QueryTree
        count = struct.unpack_from("<H", reply, 16)[0]
        return list(struct.unpack_from(f"<{count}I", reply, 32))

    def send_delete_window(self, window):
        """What a window manager sends when the user clicks the close box."""
        protocols = self.intern_atom("WM_PROTOCOLS")
        delete = self.intern_atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        self._request(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
        self.sync()


class DamageCounter(XClient):
    """Counts the frames a window shows by the X DAMAGE extension, whatever part of it each one
    repaints: the damage is wiped as soon as it is reported, so the server reports again only when
    drawing starts anew, once for a tick's batch of requests. The first report comes at once, for
    what the window shows already. Drawing into any window also damages the root: without a
    compositor, every window draws straight into the screen."""

    REPORT_NON_EMPTY = 3

    def __init__(self, display_number, window=None):
        super().__init__(display_number)
        self.window = window or self.root
        self._opcode, self._notify = self.extension("DAMAGE")
        self._reply(self._request(struct.pack("<BBHII", self._opcode, 0, 3, 1, 1)))  # QueryVersion 1.1
        self.reports = []   # (server time ms, monotonic s) of each frame
        self.restart()
        self._damage = self.new_id()
        self._request(struct.pack("<BBHIIB3x", self._opcode, 1, 4, self._damage, self.window,
                                  self.REPORT_NON_EMPTY))  # Create
        self.sync()

    def restart(self):
        """Counts afresh from now; the latest frame stays as the start of the next interval."""
        self.count = 0
        self._taken = 0
        self.reports = self.reports[-1:]
        self.intervals = []   # ms between two frames, by the server's clock
        self.longest_gap = 0

    @property
    def last_report(self):
        return self.reports[-1][0] if self.reports else None

    @property
    def last_seen(self):
        return self.reports[-1][1] if self.reports else None

    def _incoming(self, packet):
        if packet[0] & 0x7F != self._notify:
            return super()._incoming(packet)
        seen = time.monotonic()
        self._request(struct.pack("<BBHIII", self._opcode, 3, 4, self._damage, 0, 0))  # Subtract: all
        stamp = struct.unpack_from("<I", packet, 12)[0]
        if self.reports:
            gap = (stamp - self.reports[-1][0]) & 0xFFFFFFFF
            self.intervals.append(gap)
            self.longest_gap = max(self.longest_gap, gap)
        self.reports.append((stamp, seen))
        self.count += 1

    def frames(self):
        """Frames since the last call."""
        new, self._taken = self.count - self._taken, self.count
        return new

    def white_pixels(self):
        """About how many white pixels the window shows now (32-bit pixels, low byte first)."""
        seq = self._request(struct.pack("<BBHIhhHHI", 73, 2, 5, self.window, 0, 0,
                                        *self._size(), 0xFFFFFFFF))  # GetImage, ZPixmap
        return self._reply(seq)[32:].count(b"\xff\xff\xff")

    def _size(self):
        reply = self._reply(self._request(struct.pack("<BxHI", 14, 2, self.window)))  # GetGeometry
        return struct.unpack_from("<HH", reply, 16)


class Program:
    def __init__(self, proc, err_path):
        self.proc = proc
        self._err = err_path

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        """The exit status, or None if still running after timeout seconds."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self):
        with open(self._err, encoding="utf-8", errors="replace") as f:
            return f.read()

    def kill(self):
        if self.running():
            # Its own process group, so a wrapper's child goes too.
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()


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


def pixel_census(rgb):
    """(black, white, other) pixel counts of a screenshot."""
    planes = (rgb[0::3], rgb[1::3], rgb[2::3])

    def count(value):
        flag = bytes(1 if i == value else 0 for i in range(256))
        both = -1
        for plane in planes:
            both &= int.from_bytes(plane.translate(flag), "little")
        return both.bit_count()

    black, white = count(0), count(255)
    return black, white, len(planes[0]) - black - white


def white_discs(rgb, width):
    """How many separate white shapes a screenshot shows: discs, where they do not touch."""
    white = {i // 3 for i in range(0, len(rgb), 3) if rgb[i] == rgb[i + 1] == rgb[i + 2] == 255}
    shapes = 0
    while white:
        shapes += 1
        todo = [white.pop()]
        while todo:
            p = todo.pop()
            x = p % width
            for q in (p - width, p + width, p - 1 if x else -1, p + 1 if x + 1 < width else -1):
                if q in white:
                    white.remove(q)
                    todo.append(q)
    return shapes
