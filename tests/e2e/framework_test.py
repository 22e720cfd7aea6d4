"""snowsaver-hack under a real framework: xscreensaver on Xvfb, run as an ordinary user (it refuses
root), with the hack installed into a prefix of its own as its only program."""

import os
import shutil
import subprocess
import tempfile
import unittest

from displaytest import DisplayTestCase
from pictures import pixel_census
from poll import poll
from programs import REPO
from users import (NEEDS_ROOT, UNPRIVILEGED, as_root, as_unprivileged, back_to_unprivileged, give_to_unprivileged,
                   root_available)

HACK = "libexec/xscreensaver/snowsaver-hack"


def install(prefix):
    """./x install into prefix, from the build that made the programs under test."""
    build = os.environ.get("SNOWSAVER_BUILD") or os.path.join(REPO, "build")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)


def processes(path):
    """(pid, uid, nice, state, environment, arguments) of each process running the program at path."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = [part.decode(errors="replace") for part in f.read().split(b"\0")[:-1]]
            if not command or command[0] != path:
                continue
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/status") as f:
                uid = int(next(line for line in f if line.startswith("Uid:")).split()[1])
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        except (FileNotFoundError, ProcessLookupError):
            continue
        found.append((int(pid), uid, int(fields[16]), fields[0], environ, command[1:]))
    return found


def alive(path):
    # A hack whose framework ended before reaping it lingers as a zombie of init: it has ended.
    return [p for p in processes(path) if p[3] != "Z"]


@unittest.skipUnless(shutil.which("xscreensaver"), "xscreensaver is not installed")
class FrameworkCase(DisplayTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix = tempfile.mkdtemp(prefix="snowsaver-prefix-")
        os.chmod(cls.prefix, 0o755)
        install(cls.prefix)
        cls.hack = os.path.join(cls.prefix, HACK)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.home = self._runtime(UNPRIVILEGED)   # HOME of the unprivileged programs
        settings = {
            "mode": "one", "selected": "0", "timeout": "1:00:00", "lock": "False", "fade": "False",
            "unfade": "False", "splash": "False", "dpmsEnabled": "False",
            "programs": f"{self.hack} --root \\n",
        }
        path = os.path.join(self.home, ".xscreensaver")
        with open(path, "w") as f:
            f.writelines(f"{key}:\t{value}\n" for key, value in settings.items())
        give_to_unprivileged(path)
        self.addCleanup(self._leave_no_hack)

    def _leave_no_hack(self):
        for pid, *_ in alive(self.hack):
            os.kill(pid, 9)

    def settings(self, config):
        """xscreensaver-settings, reading hack descriptions from config: it looks only in its own
        folder, so config is laid over that in a mount of the program's own."""
        user = [*back_to_unprivileged(), "env", f"HOME={self.home}", f"XDG_RUNTIME_DIR={self.home}"]
        mount = 'mount --bind "$1" /usr/share/xscreensaver/config && shift && exec "$@"'
        return self.start(wrap=lambda _: as_root(["unshare", "-m", "sh", "-c", mount, "sh", config, *user,
                                                  "xscreensaver-settings"], self.env()))

    def framework(self):
        xss = self.start(unprivileged=True, wrap=lambda _: ["xscreensaver", "-no-splash", "-verbose"])
        self.assertTrue(poll(lambda: self.command("-time").returncode == 0 or not xss.running(), 10)
                        and xss.running(), f"xscreensaver did not start: {xss.stderr()}")
        return xss

    def command(self, *args):
        env = {**self.env(), "HOME": self.home, "XDG_RUNTIME_DIR": self.home}
        return subprocess.run(as_unprivileged(["xscreensaver-command", *args]), env=env, capture_output=True,
                              timeout=30)


class XScreenSaverTest(FrameworkCase):
    def test_activate_shows_the_snow_and_deactivate_leaves_no_hack(self):
        xss = self.framework()
        self.assertEqual(self.command("-activate").returncode, 0)
        shot = poll(lambda: (lambda s: s if pixel_census(s)[1] else None)(self.screenshot()), 10)
        self.assertIsNotNone(shot, f"no snow on the screen: {xss.stderr()}")
        black, white, other = pixel_census(shot)
        self.assertEqual(other, 0, "only black and white may show")
        self.assertGreater(black, 0.9 * len(shot) // 3)
        self.assertTrue(poll(lambda: self.screenshot() != shot, 3), "the snow does not move")

        [(pid, uid, nice, _, environ, arguments)] = alive(self.hack)
        self.assertEqual(arguments, ["--root"])
        self.assertEqual(uid, UNPRIVILEGED)
        self.assertEqual(nice, 10)   # the framework's doing
        self.assertIn(b"XSCREENSAVER_WINDOW", environ)

        self.assertEqual(self.command("-deactivate").returncode, 0)
        self.assertTrue(poll(lambda: not alive(self.hack), 5), f"the hack still runs: {alive(self.hack)}")
        self.assertTrue(xss.running(), xss.stderr())
        self.assertNotIn("snowsaver-hack:", xss.stderr())

    @unittest.skipUnless(root_available(), f"a private mount {NEEDS_ROOT}")
    def test_the_settings_show_the_hack_and_its_density_becomes_mode(self):
        config = tempfile.mkdtemp(prefix="snowsaver-config-")
        self.addCleanup(shutil.rmtree, config, True)
        shutil.copy(os.path.join(self.prefix, "share/xscreensaver/config/snowsaver-hack.xml"), config)
        os.chmod(config, 0o755)
        self.framework()
        settings = self.settings(config)
        # The only program is chosen, and its preview runs in a window of the settings'. On a busy
        # machine the settings have taken more than 10 s to start it.
        preview = poll(lambda: [p for p in alive(self.hack) if "--window-id" in p[5]], 20)
        self.assertTrue(preview, f"no preview: {settings.stderr()}")
        main = self.wait_window("XScreenSaver: Snowsaver-hack Settings", program=settings)
        info = self.window_info(main)
        # Its Settings... button, where GTK places it in a window of this size.
        self.click(info["x"] + info["width"] - 289, info["y"] + info["height"] - 116)
        dialog = poll(lambda: [w for w in self.visible_windows("XScreenSaver: Snowsaver-hack Settings") if w != main], 5)
        self.assertTrue(dialog, "no settings dialog")
        self.xdotool("windowmove", "--sync", str(dialog[0]), "820", "200")
        box = self.window_info(dialog[0])
        # The density: from 150 flakes, two down to 250; then Save.
        self.click(box["x"] + 82, box["y"] + 61)
        # Its list holds the keyboard and the pointer while it is open.
        self.assertTrue(poll(lambda: self.x.grabs_refused() == (True, True), 5), "the density list did not open")
        self.key("Down", "Down", "Return")
        self.assertTrue(poll(lambda: self.x.grabs_refused() == (False, False), 5), "the density list did not close")
        self.click(box["x"] + box["width"] - 58, box["y"] + box["height"] - 20)
        restarted = poll(lambda: [p for p in alive(self.hack) if "--mode" in p[5]], 10)
        self.assertTrue(restarted, f"the preview did not restart with a density: {[p[5] for p in alive(self.hack)]}")
        self.assertEqual(restarted[0][5][restarted[0][5].index("--mode") + 1], "5")
        with open(os.path.join(self.home, ".xscreensaver")) as f:
            self.assertRegex(f.read(), r"snowsaver-hack\s+\\\n\s+--root --mode 5")


@unittest.skipUnless(shutil.which("mate-screensaver"), "mate-screensaver is not installed")
@unittest.skipUnless(root_available(), f"a private mount {NEEDS_ROOT}")
class MateScreensaverTest(DisplayTestCase):
    """mate-screensaver runs only hacks that lie in its own folders, such as /usr/libexec/xscreensaver:
    the package's layout is laid over that folder in a mount of the framework's own, and its entry
    is found through XDG_DATA_DIRS."""

    HACK = "/usr/libexec/xscreensaver/snowsaver-hack"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.stage = tempfile.mkdtemp(prefix="snowsaver-stage-")
        os.chmod(cls.stage, 0o755)
        build = os.environ.get("SNOWSAVER_BUILD") or os.path.join(REPO, "build")
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], env={**os.environ, "DESTDIR": cls.stage},
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.home = self._runtime(UNPRIVILEGED)
        settings = os.path.join(self.home, "config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/mate/screensaver]\nmode='single'\nthemes=['screensavers-snowsaver']\n"
                    "lock-enabled=false\nidle-activation-enabled=false\n")
        for folder, _, files in os.walk(os.path.join(self.home, "config")):
            give_to_unprivileged(folder, *(os.path.join(folder, f) for f in files))
        self.addCleanup(self._leave_no_hack)

    def _leave_no_hack(self):
        for pid, *_ in alive(self.HACK):
            os.kill(pid, 9)

    def user_env(self):
        return ["env", f"HOME={self.home}", f"XDG_RUNTIME_DIR={self.home}", f"XDG_CONFIG_HOME={self.home}/config",
                "GSETTINGS_BACKEND=keyfile", "XDG_CURRENT_DESKTOP=MATE",
                f"XDG_DATA_DIRS={self.stage}/usr/share:/usr/share",
                f"DBUS_SESSION_BUS_ADDRESS=unix:path={self.home}/bus"]

    def command(self, *args):
        return subprocess.run(as_unprivileged([*self.user_env(), "mate-screensaver-command", *args]),
                              env=self.env(), capture_output=True, timeout=30)

    def test_activate_shows_the_snow_and_deactivate_leaves_no_hack(self):
        bus = self.start(wrap=lambda _: as_unprivileged([*self.user_env(), "dbus-daemon", "--session", "--nofork",
                                                         f"--address=unix:path={self.home}/bus"]))
        self.assertTrue(poll(lambda: os.path.exists(os.path.join(self.home, "bus")), 10), bus.stderr())
        mount = 'mount --bind "$1" /usr/libexec/xscreensaver && shift && exec "$@"'
        command = ["unshare", "-m", "sh", "-c", mount, "sh", f"{self.stage}/usr/libexec/xscreensaver",
                   *back_to_unprivileged(), *self.user_env(), "mate-screensaver", "--no-daemon"]
        framework = self.start(wrap=lambda _: as_root(command, self.env()))
        self.assertTrue(poll(lambda: self.command("--query").returncode == 0 or not framework.running(), 10)
                        and framework.running(), f"mate-screensaver did not start: {framework.stderr()}")
        self.assertEqual(self.command("--activate").returncode, 0)
        shot = poll(lambda: (lambda s: s if pixel_census(s)[1] else None)(self.screenshot()), 10)
        self.assertIsNotNone(shot, f"no snow on the screen: {framework.stderr()}")
        self.assertGreater(pixel_census(shot)[0], 0.9 * len(shot) // 3)
        [(_, uid, _, _, environ, arguments)] = alive(self.HACK)
        self.assertEqual((uid, arguments), (UNPRIVILEGED, ["--root"]))
        self.assertIn(b"XSCREENSAVER_WINDOW", environ)
        self.assertEqual(self.command("--deactivate").returncode, 0)
        self.assertTrue(poll(lambda: not alive(self.HACK), 5), f"the hack still runs: {alive(self.HACK)}")
        self.assertTrue(framework.running(), framework.stderr())
