"""The Debian package that ./x package built: what it holds, what lintian says of it, and programs
that run from it unpacked. SNOWSAVER_DEB names the package."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from dialog_test import DialogTestCase, line  # noqa: E402
from pictures import white_discs  # noqa: E402
from poll import poll  # noqa: E402
from users import give_to_unprivileged  # noqa: E402
from xclient import DamageCounter, XClient  # noqa: E402
from xvfb import Xvfb  # noqa: E402

DEB = os.environ.get("SNOWSAVER_DEB", "")
HACK = "usr/libexec/xscreensaver/snowsaver-hack"
SETTINGS_ENTRY = "usr/share/applications/snowsaver-settings.desktop"
AUTOSTART = "etc/xdg/autostart/snowsaver-idle.desktop"
FILES = {
    "usr/bin/snowsaver",
    "usr/bin/snowsaver-idle",
    HACK,
    "usr/share/applications/screensavers/snowsaver.desktop",
    SETTINGS_ENTRY,
    "usr/share/icons/hicolor/16x16/apps/snowsaver.png",
    "usr/share/icons/hicolor/32x32/apps/snowsaver.png",
    "usr/share/xscreensaver/config/snowsaver-hack.xml",
    "usr/share/man/man6/snowsaver.6.gz",
    "usr/share/man/man6/snowsaver-hack.6.gz",
    "usr/share/man/man1/snowsaver-idle.1.gz",
    AUTOSTART,
    "usr/share/doc/snowsaver/copyright",
    "usr/share/doc/snowsaver/changelog.gz",
}


def run(*command, **extra):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **extra)


ROOT = ""


def setUpModule():
    global ROOT
    if not os.path.isfile(DEB):
        return
    ROOT = tempfile.mkdtemp(prefix="snowsaver-deb-")
    os.chmod(ROOT, 0o755)  # for the programs run as nobody
    subprocess.run(["dpkg-deb", "-x", DEB, ROOT], check=True)
    os.environ["SNOWSAVER"] = os.path.join(ROOT, "usr/bin/snowsaver")
    os.environ["SNOWSAVER_HACK"] = os.path.join(ROOT, HACK)


def tearDownModule():
    if ROOT:
        shutil.rmtree(ROOT, ignore_errors=True)


@unittest.skipUnless(os.path.isfile(DEB), "no package: run ./x package")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = ROOT

    def test_lists_the_programs_and_their_files_under_usr_owned_by_root(self):
        listing = run("dpkg-deb", "-c", DEB).stdout.splitlines()
        files = {line.split()[-1].lstrip("./") for line in listing if not line.startswith("d")}
        self.assertEqual(files, FILES)
        for line in listing:
            self.assertEqual(line.split()[1], "root/root", line)
            if line.split()[-1].endswith(("/snowsaver", "/snowsaver-hack", "/snowsaver-idle")):
                self.assertTrue(line.startswith("-rwxr-xr-x"), line)

    def test_depends_on_the_libraries_it_links_the_gothic_face_and_the_dialogs_wayland_platform(self):
        depends = run("dpkg-deb", "-f", DEB, "Depends").stdout
        for package in ("libc6", "libqt6widgets6", "libxcb1", "libxcb-screensaver0", "fonts-ipafont-gothic", "qt6-wayland"):
            self.assertIn(package, depends)

    def test_lintian_finds_no_error(self):
        said = run("lintian", DEB).stdout
        self.assertEqual([line for line in said.splitlines() if line.startswith("E:")], [], said)

    def test_the_desktop_entry_runs_the_installed_hack(self):
        with open(os.path.join(self.root, "usr/share/applications/screensavers/snowsaver.desktop")) as f:
            entry = f.read()
        self.assertIn("\nExec=/usr/libexec/xscreensaver/snowsaver-hack --root\n", entry)
        self.assertIn("\nCategories=Screensaver;\n", entry)

    def valid_entry(self, path):
        """The fields of the desktop entry at path in the package, which desktop-file-validate passes."""
        entry = os.path.join(self.root, path)
        checked = run("desktop-file-validate", entry)
        self.assertEqual((checked.returncode, checked.stdout), (0, ""), checked.stdout)
        with open(entry) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)

    def test_the_settings_are_in_the_menu_with_their_icon(self):
        fields = self.valid_entry(SETTINGS_ENTRY)
        self.assertEqual(fields["Name"], "Snowsaver")
        self.assertEqual(fields["Exec"], "/usr/bin/snowsaver /c")
        self.assertIn("Settings;", fields["Categories"])
        self.assertEqual(fields["Icon"], "snowsaver")
        for size in (16, 32):
            with open(os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps/snowsaver.png"), "rb") as f:
                png = f.read()
            self.assertEqual((png[:8], int.from_bytes(png[16:20], "big")), (b"\x89PNG\r\n\x1a\n", size))

    def test_every_session_starts_the_idle_watch_which_an_upgrade_keeps_as_changed(self):
        fields = self.valid_entry(AUTOSTART)
        self.assertEqual((fields["Exec"], fields["TryExec"]), ("/usr/bin/snowsaver-idle",) * 2)
        self.assertEqual(fields["NoDisplay"], "true")
        control = tempfile.mkdtemp(prefix="snowsaver-control-")
        self.addCleanup(shutil.rmtree, control, True)
        subprocess.run(["dpkg-deb", "-e", DEB, control], check=True)
        with open(os.path.join(control, "conffiles")) as f:
            self.assertEqual(f.read(), "/" + AUTOSTART + "\n")

    def test_the_unpacked_idle_watch_starts_the_saver_beside_it(self):
        display = Xvfb(640, 480)
        self.addCleanup(display.stop)
        screen = XClient(display.number)
        self.addCleanup(screen.close)
        screen.watch_root()
        home = tempfile.mkdtemp(prefix="snowsaver-home-")
        self.addCleanup(shutil.rmtree, home, True)
        watcher = subprocess.Popen([os.path.join(self.root, "usr/bin/snowsaver-idle"), "--seconds", "2"],
                                   env={"DISPLAY": display.name, "HOME": home, "PATH": "/usr/bin:/bin"},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(lambda: (os.killpg(watcher.pid, 9), watcher.wait(), watcher.stderr.close()))
        self.assertTrue(poll(screen.mapped_windows, timeout=8), "no saver from the unpacked idle watch")
        self.assertIsNone(watcher.poll())

    def test_unpacked_programs_run(self):
        saver, hack = os.path.join(self.root, "usr/bin/snowsaver"), os.path.join(self.root, HACK)
        # No window and no display needed for either of these.
        self.assertEqual(run(saver, "/x", env={}).returncode, 0)
        refused = run(hack, "--mode", "9", env={})
        self.assertEqual(refused.returncode, 1)
        self.assertTrue(refused.stderr.startswith("snowsaver-hack: --mode takes 1 to 5"), refused.stderr)
        refused = run(os.path.join(self.root, "usr/bin/snowsaver-idle"), "--seconds", "0", env={})
        self.assertEqual((refused.returncode, refused.stderr.count("\n")), (2, 1), refused.stderr)

        display = Xvfb()
        self.addCleanup(display.stop)
        watcher = DamageCounter(display.number)
        self.addCleanup(watcher.close)
        window = watcher.create_window(0, 0, 320, 240)
        watcher.window = window
        proc = subprocess.Popen([hack, "-window-id", str(window), "--mode", "5"],
                                env={"DISPLAY": display.name, "QT_QPA_PLATFORM": "xcb"},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        self.assertTrue(poll(watcher.white_pixels, timeout=5), "no snow from the unpacked hack")
        proc.terminate()
        self.assertEqual(proc.wait(5), 0)


@unittest.skipUnless(os.path.isfile(DEB), "no package: run ./x package")
class EveryUserKeepsTheirOwnSettingTest(DialogTestCase):
    """The installed programs, run by an ordinary user with a home of their own: the setting lives in
    that user's configuration folder, not beside the programs, which no user may write."""

    SCREEN = (640, 480)

    def setUp(self):
        super().setUp()
        self.home = os.path.join(self._work, "home")
        os.mkdir(self.home)
        give_to_unprivileged(self.home)
        self.config = os.path.join(self.home, ".config", "snowsaver")
        self.setting = os.path.join(self.config, "SnowMode.dat")

    def as_user(self, *args, program=None):
        env = {"HOME": self.home, "XDG_CONFIG_HOME": None}
        if program:
            return self.start(*args, unprivileged=True, env=env,
                              wrap=lambda command: [program if part == self.exe else part for part in command])
        return self.start(*args, unprivileged=True, env=env)

    def discs(self):
        """The white shapes on the screen once the snow has had time to fill it."""
        time.sleep(3)
        return white_discs(self.screenshot(), self.SCREEN[0])

    def test_the_dialog_stores_the_choice_in_the_users_folder_and_both_programs_draw_it(self):
        dialog = self.as_user("/c")
        window = self.wait_window("About.", program=dialog)
        self.focus(window)
        self.click(*self.button_centre(window, 0))
        self.key("Tab", "Return")
        self.assertExits(dialog, 0)
        with open(self.setting, "rb") as f:
            self.assertEqual(f.read(), line(1))
        self.assertEqual(os.stat(self.config).st_mode & 0o777, 0o700)
        self.assertEqual(os.listdir(self.folder), [os.path.basename(self.exe)], "written beside the program")

        # 50 flakes, where the default would show up to 150.
        saver = self.as_user("/s")
        self.wait_window("Screen saver", program=saver)
        self.assertTrue(25 <= self.discs() <= 50)
        self.key("a")
        self.assertExits(saver, 0)

        canvas = self.x.create_window(0, 0, *self.SCREEN)
        hack = self.as_user("-window-id", str(canvas), program=os.environ["SNOWSAVER_HACK"])
        self.assertTrue(poll(lambda: white_discs(self.screenshot(), self.SCREEN[0]), 5), "no snow from the hack")
        self.assertTrue(25 <= self.discs() <= 50)
        hack.proc.terminate()
        self.assertExits(hack, 0)

    def test_a_read_only_folder_is_reported_and_keeps_the_old_setting(self):
        os.makedirs(self.config)
        with open(self.setting, "wb") as f:
            f.write(line(2))
        give_to_unprivileged(os.path.dirname(self.config), self.config, self.setting)
        os.chmod(self.config, 0o500)
        self.addCleanup(os.chmod, self.config, 0o700)   # for its owner to remove
        dialog = self.as_user("/c")
        window = self.wait_window("About.", program=dialog)
        self.focus(window)
        self.click(*self.button_centre(window, 4))
        self.x.send_delete_window(window)
        box = self.wait_window("snowsaver", program=dialog)
        self.focus(box)
        self.key("Return")
        self.assertExits(dialog, 1)
        self.assertEqual(dialog.stderr().strip(), f"snowsaver: cannot write file {self.setting}: permission denied")
        with open(self.setting, "rb") as f:
            self.assertEqual(f.read(), line(2))
        self.assertEqual(os.listdir(self.config), ["SnowMode.dat"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
