"""Headless Wayland compositors for the end-to-end tests: sway (wlroots, the layer shell) with two
outputs; KWin (the layer shell) and weston (no layer shell) each on its x11 backend, on an Xvfb
whose keyboard is their seat's. None needs a GPU. Sway refuses root, so as root all run as nobody,
in a runtime folder of their own; clients connect by that folder and the socket's name.
"""

import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile

from poll import poll
from users import NOBODY
from xvfb import Xvfb

OUTPUTS = ((0, 0, 1920, 1080), (1920, 0, 1280, 1024))   # x, y, width, height
FIELD = (3200, 1080)

SWAY_OUTPUTS = """output HEADLESS-1 resolution 1920x1080 position 0,0
output HEADLESS-2 resolution 1280x1024 position 1920,0
"""
# A panel on the top layer, as desktops keep one, which the saver must cover.
SWAY_PANEL = """bar {
    position top
    status_command while date; do sleep 1; done
}
"""


def available(*programs):
    return all(shutil.which(p) for p in programs)


class Compositor:
    def __init__(self, command, socket, extra_env=None):
        self.home = tempfile.mkdtemp(prefix="snowsaver-wayland-")
        os.chmod(self.home, 0o755)
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        self.socket = socket
        if os.getuid() == 0:
            os.chown(self.runtime, NOBODY, NOBODY)
            self.prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        else:
            self.prefix = []
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
               "XDG_RUNTIME_DIR": self.runtime, **(extra_env or {})}
        self.log = open(os.path.join(self.home, "compositor.log"), "wb")
        self.proc = subprocess.Popen(self.prefix + command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        path = os.path.join(self.runtime, socket)
        if not poll(lambda: os.path.exists(path) or self.proc.poll() is not None, 10) or self.proc.poll() is not None:
            self.stop()
            raise RuntimeError(f"{command[0]} did not start: {self.log_text()}")

    def env(self, base=None):
        """The environment of a client of this compositor, with no X display."""
        env = dict(base if base is not None else os.environ)
        env.pop("DISPLAY", None)
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        return env

    def run(self, *command, timeout=10, check=True):
        return subprocess.run(list(command), env=self.env(), capture_output=True, timeout=timeout, check=check)

    def log_text(self):
        with open(self.log.name, "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def kill(self):
        """As a crash would: at once."""
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.kill()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


class Sway(Compositor):
    """Two outputs, or the first alone; XWayland only when asked for, started at once. Nested in
    another sway, its outputs are windows of that one, sized as that one tiles them, and closing a
    window unplugs its output: a headless sway 1.7 can neither remove nor disable an output, where
    sway 1.10 unplugs one of its own (and, as the outer one, cuts off a nested sway of two)."""

    def __init__(self, panel=False, outputs=2, xwayland=False, inside=None, layout=None):
        """layout, if given, is the outputs' (width, height, scale), side by side from the left."""
        home = tempfile.mkdtemp(prefix="snowsaver-sway-config-")
        os.chmod(home, 0o755)
        self._config_home = home
        config = os.path.join(home, "config")
        if layout:
            outputs, placed, x = len(layout), "", 0
            for n, (width, height, scale) in enumerate(layout, 1):
                placed += f"output HEADLESS-{n} resolution {width}x{height} position {x},0 scale {scale}\n"
                x += round(width / scale)
        else:
            placed = "" if inside else "".join(SWAY_OUTPUTS.splitlines(keepends=True)[:outputs])
        with open(config, "w") as f:
            f.write(("xwayland force\n" if xwayland else "xwayland disable\n") + placed + (SWAY_PANEL if panel else ""))
        os.chmod(config, 0o644)
        backend = {"WLR_BACKENDS": "headless", "WLR_HEADLESS_OUTPUTS": str(outputs)} if not inside else {
            "WLR_BACKENDS": "wayland", "WLR_WL_OUTPUTS": str(outputs),
            "WAYLAND_DISPLAY": os.path.join(inside.runtime, inside.socket)}
        self.inside = inside
        super().__init__(["sway", "-c", config], "wayland-1",
                         {"WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1", **backend})
        # A seat with a keyboard from the start, as a real one has. Without it each wtype brings the
        # seat's keyboard and takes it away again, and a key it types can reach a client before the
        # client has bound that keyboard: the key is lost.
        self.keyboard = subprocess.Popen(["wtype", "-s", "86400000"], env=self.env())
        if not poll(lambda: b'"keyboard"' in self.run("swaymsg", "-t", "get_inputs", check=False).stdout, 10):
            self.stop()
            raise RuntimeError("sway: no keyboard on the seat")

    def env(self, base=None):
        env = super().env(base)
        socks = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        if socks:
            env["SWAYSOCK"] = os.path.join(self.runtime, socks[0])
        return env

    def x_display(self):
        """The number of the X display its XWayland serves, as its clients are told it."""
        path = os.path.join(self.runtime, "x-display")
        # XWayland takes only its own user; the tests' user is let in too. A script, since sway would
        # split a command line at its semicolons.
        script = os.path.join(self.runtime, "x-display.sh")
        with open(script, "w") as f:
            f.write(f"xhost +si:localuser:{pwd.getpwuid(os.getuid()).pw_name} >/dev/null\necho $DISPLAY > {path}\n")
        os.chmod(script, 0o755)
        self.run("swaymsg", "exec", f"sh {script}")
        poll(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 10)
        with open(path) as f:
            return int(f.read().strip().lstrip(":"))

    def tree(self):
        return self.run("swaymsg", "-t", "get_tree", "-r").stdout.decode()

    def outputs(self):
        """Each output's name and logical place (x, y, width, height)."""
        return {o["name"]: tuple(o["rect"][k] for k in ("x", "y", "width", "height"))
                for o in json.loads(self.run("swaymsg", "-t", "get_outputs", "-r").stdout)}

    def unplugs(self):
        """Whether it can unplug a headless output itself: one it does not know is then no command
        it does not know."""
        said = self.run("swaymsg", "output", "NONE-0", "unplug", check=False).stdout.decode()
        return "Cannot unplug unknown output" in said

    def unplug(self, output):
        """The output goes as a monitor unplugged does."""
        if self.inside:
            self.inside.run("swaymsg", f'[title="wlroots - {output}"]', "kill")
        else:
            self.run("swaymsg", "output", output, "unplug")

    def screenshot(self, output=None):
        """The outputs as bytes, 3 per pixel, row by row: all of them (the field), or one."""
        args = ["grim", "-t", "ppm"] + (["-o", output] if output else []) + ["-"]
        ppm = self.run(*args, timeout=30).stdout
        # P6, width, height, 255, then the pixels.
        fields = ppm.split(maxsplit=4)
        return int(fields[1]), int(fields[2]), fields[4]

    def stop(self):
        # Also when sway did not start, before the keyboard was.
        keyboard = getattr(self, "keyboard", None)
        if keyboard:
            keyboard.kill()
            keyboard.wait()
        super().stop()
        shutil.rmtree(self._config_home, ignore_errors=True)


class Pointer:
    """The test client's virtual pointer, alive while this object is."""

    def __init__(self, compositor, program):
        self.proc = subprocess.Popen([program], env=compositor.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self._answer()

    def _answer(self):
        line = self.proc.stdout.readline()
        if line != b"ok\n":
            raise RuntimeError(f"wlpointer: {line!r} {self.proc.stderr.read()!r}")

    def send(self, command):
        self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()
        self._answer()

    def move(self, dx, dy):
        self.send(f"move {dx} {dy}")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(5)
        self.proc.stdout.close()
        self.proc.stderr.close()


class OnXvfb(Compositor):
    """A compositor as a user's session has it, with a seat: its outputs are windows side by side on
    an Xvfb of its own, whose keyboard and pointer are the seat's and whose screen is the picture."""

    OUTPUTS, OUTPUT = 2, (1920, 1080)

    def __init__(self, command, socket, window_name, extra_env=None):
        self.field = (self.OUTPUT[0] * self.OUTPUTS, self.OUTPUT[1])
        self.xvfb = Xvfb(*self.field)
        self._window_name = window_name
        try:
            super().__init__(command, socket, {"DISPLAY": self.xvfb.name, **(extra_env or {})})
        except BaseException:
            self.xvfb.stop()
            raise
        windows = poll(self._output_windows, 10)
        if not windows:
            self.stop()
            raise RuntimeError(f"{command[0]} showed no outputs")
        # With no window manager on the Xvfb every window is at its origin.
        for i, window in enumerate(windows[1:], 1):
            self.xdotool("windowmove", window, str(self.OUTPUT[0] * i), "0")
        focused = poll(lambda: subprocess.run(["xdotool", "windowfocus", windows[0]], env=self._x_env(),
                                              capture_output=True, timeout=10).returncode == 0, 10)
        if not focused:
            self.stop()
            raise RuntimeError(f"{command[0]} did not map its window")
        # A key held on the X server would repeat there as releases and presses; a keyboard of the
        # seat repeats nothing, its clients do.
        subprocess.run(["xset", "r", "off"], env=self._x_env(), check=True, timeout=10)

    def _x_env(self):
        return {**os.environ, "DISPLAY": self.xvfb.name}

    def _output_windows(self):
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=self._x_env(), capture_output=True,
                              timeout=10).stdout.decode()
        windows = re.findall(rf'^\s+(0x[0-9a-f]+) "{self._window_name}', tree, re.M)
        return windows if len(windows) == self.WINDOWS else None

    def xdotool(self, *args):
        """Input on the seat: keys go to the first window, which has the X focus."""
        subprocess.run(["xdotool", *args], env=self._x_env(), check=True, timeout=10)

    def screenshot(self):
        """All outputs as (width, height, bytes), 3 per pixel, row by row."""
        png = os.path.join(self.home, "screen.png")
        subprocess.run(["import", "-window", "root", png], env=self._x_env(), check=True, timeout=30)
        rgb = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=30).stdout
        return *self.field, rgb

    def outputs(self):
        """Each output's picture, left to right."""
        width, height, rgb = self.screenshot()
        row = 3 * self.OUTPUT[0]
        return [b"".join(rgb[3 * width * y + row * i:3 * width * y + row * (i + 1)] for y in range(height))
                for i in range(self.OUTPUTS)]

    def stop(self):
        super().stop()
        self.xvfb.stop()


# No fade in at the start, which would keep the screen black for a while, and no idle blanking.
WESTON_CONFIG = """[core]
idle-time=0
[shell]
animation=none
startup-animation=none
"""


class Weston(OnXvfb):
    """weston's desktop shell with its panel, on one output. Headless, weston 14 has no seat, so it
    focuses nothing and keeps its panel above a fullscreen window."""

    OUTPUTS, OUTPUT, WINDOWS = 1, (1280, 1024), 1

    def __init__(self):
        self._config = tempfile.NamedTemporaryFile("w", prefix="snowsaver-weston-", suffix=".ini", delete=False)
        self._config.write(WESTON_CONFIG)
        self._config.close()
        os.chmod(self._config.name, 0o644)
        try:
            super().__init__(["weston", f"--config={self._config.name}", "--backend=x11-backend.so", "--use-pixman",
                              "--width=1280", "--height=1024", "--socket=wayland-weston"], "wayland-weston",
                             "Weston Compositor")
        except BaseException:
            os.unlink(self._config.name)
            raise

    def stop(self):
        super().stop()
        os.unlink(self._config.name)


# Buses of the compositor's own: a session bus, and for GNOME a system bus that lets its user in.
BUSES = """set -e; export HOME="$XDG_RUNTIME_DIR"
cat >"$XDG_RUNTIME_DIR/system.conf" <<CONF
<busconfig><type>system</type><listen>unix:path=$XDG_RUNTIME_DIR/system_bus</listen>
<policy context="default">
  <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
</policy>
</busconfig>
CONF
dbus-daemon --config-file="$XDG_RUNTIME_DIR/system.conf" --nofork &
dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" &
until [ -S "$XDG_RUNTIME_DIR/bus" ] && [ -S "$XDG_RUNTIME_DIR/system_bus" ]; do sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system_bus"
"""


class KWin(OnXvfb):
    """KDE Plasma's compositor, an X11 window per output. Its binary carries a file capability
    (cap_sys_resource) that a container may not grant, so a copy without it runs."""

    WINDOWS = OnXvfb.OUTPUTS

    def __init__(self):
        start = (BUSES + 'cp "$(command -v kwin_wayland)" "$XDG_RUNTIME_DIR/kwin_wayland"\n'
                 'exec "$XDG_RUNTIME_DIR/kwin_wayland" --x11-display "$DISPLAY" --output-count 2 --width 1920 '
                 '--height 1080 --socket wayland-kwin --no-lockscreen')
        super().__init__(["sh", "-c", start], "wayland-kwin", "KDE Wayland Compositor",
                         {"QT_QPA_PLATFORM": "wayland-org.kde.kwin.qpa"})


class GnomeShell(OnXvfb):
    """GNOME's shell nested in one X11 window, its two monitors side by side, with the overview it
    opens on starting closed. It wants a system bus as well. It shows no banners: GNOME 48 would show
    one over everything, the saver too, saying it locks nothing without its display manager. And it
    animates nothing, so that a picture shows where windows are, not where they are going."""

    WINDOWS = 1

    def __init__(self):
        start = (BUSES + 'mkdir -p "$HOME/.config/glib-2.0/settings"\n'
                 'printf "[org/gnome/desktop/notifications]\\nshow-banners=false\\n'
                 '[org/gnome/desktop/interface]\\nenable-animations=false\\n" '
                 '>"$HOME/.config/glib-2.0/settings/keyfile"\n'
                 'GSETTINGS_BACKEND=keyfile exec gnome-shell --nested --wayland --unsafe-mode '
                 '--wayland-display wayland-gnome')
        super().__init__(["sh", "-c", start], "wayland-gnome", "gnome-shell",
                         {"MUTTER_DEBUG_NUM_DUMMY_MONITORS": str(self.OUTPUTS),
                          "MUTTER_DEBUG_DUMMY_MODE_SPECS": "1920x1080"})
        # Its overview opens at the end of its start, which a busy machine draws out: closed before
        # that, it opens again over what the test shows.
        settled = ("Main.layoutManager._startingUp || (Main.overview.hide(), "
                   "Main.overview.visible || Main.overview.animationInProgress)")
        if not poll(lambda: self.eval(settled) == "false", 20, interval=0.3):
            self.stop()
            raise RuntimeError("GNOME Shell kept its overview open")

    def bus_env(self):
        """A client's environment on the compositor's session bus, which lets in its user only."""
        return {**self.env(), "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.runtime}/bus"}

    def as_its_user(self, command):
        return self.prefix + list(command)

    def eval(self, script):
        """What the shell's script answers, or None before it takes scripts."""
        said = subprocess.run(self.as_its_user(["gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                                                "--object-path", "/org/gnome/Shell", "--method",
                                                "org.gnome.Shell.Eval", script]),
                              env=self.bus_env(), capture_output=True, text=True, timeout=10).stdout
        found = re.fullmatch(r"\(true, '(.*)'\)\n", said)
        return found and found.group(1)
