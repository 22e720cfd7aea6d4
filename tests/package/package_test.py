"""The Debian package that ./x package built: what it holds, what lintian says of it, and programs
that run from it unpacked. SNOWSAVER_DEB names the package."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from harness import DamageCounter, Xvfb, poll  # noqa: E402

DEB = os.environ.get("SNOWSAVER_DEB", "")
HACK = "usr/libexec/xscreensaver/snowsaver-hack"
FILES = {
    "usr/bin/snowsaver",
    HACK,
    "usr/share/applications/screensavers/snowsaver.desktop",
    "usr/share/xscreensaver/config/snowsaver-hack.xml",
    "usr/share/man/man6/snowsaver.6.gz",
    "usr/share/man/man6/snowsaver-hack.6.gz",
    "usr/share/doc/snowsaver/copyright",
    "usr/share/doc/snowsaver/changelog.gz",
}


def run(*command, **extra):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **extra)


@unittest.skipUnless(os.path.isfile(DEB), "no package: run ./x package")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="snowsaver-deb-")
        subprocess.run(["dpkg-deb", "-x", DEB, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_lists_the_programs_and_their_files_under_usr_owned_by_root(self):
        listing = run("dpkg-deb", "-c", DEB).stdout.splitlines()
        files = {line.split()[-1].lstrip("./") for line in listing if not line.startswith("d")}
        self.assertEqual(files, FILES)
        for line in listing:
            self.assertEqual(line.split()[1], "root/root", line)
            if line.split()[-1].endswith(("/snowsaver", "/snowsaver-hack")):
                self.assertTrue(line.startswith("-rwxr-xr-x"), line)

    def test_depends_on_the_libraries_it_links_and_the_gothic_face(self):
        depends = run("dpkg-deb", "-f", DEB, "Depends").stdout
        for package in ("libc6", "libqt6widgets6", "libxcb1", "fonts-ipafont-gothic"):
            self.assertIn(package, depends)

    def test_lintian_finds_no_error(self):
        said = run("lintian", DEB).stdout
        self.assertEqual([line for line in said.splitlines() if line.startswith("E:")], [], said)

    def test_the_desktop_entry_runs_the_installed_hack(self):
        with open(os.path.join(self.root, "usr/share/applications/screensavers/snowsaver.desktop")) as f:
            entry = f.read()
        self.assertIn("\nExec=/usr/libexec/xscreensaver/snowsaver-hack --root\n", entry)
        self.assertIn("\nCategories=Screensaver;\n", entry)

    def test_unpacked_programs_run(self):
        saver, hack = os.path.join(self.root, "usr/bin/snowsaver"), os.path.join(self.root, HACK)
        # No window and no display needed for either of these.
        self.assertEqual(run(saver, "/x", env={}).returncode, 0)
        refused = run(hack, "--mode", "9", env={})
        self.assertEqual(refused.returncode, 1)
        self.assertTrue(refused.stderr.startswith("snowsaver-hack: --mode takes 1 to 5"), refused.stderr)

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
