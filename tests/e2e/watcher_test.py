"""The programs as an idle watcher or a bare session starts them: standard streams closed, no
runtime folder, no session bus."""

import os
import re
import shlex
import shutil
import signal
import subprocess
import time
import unittest

import hack_test
from displaytest import DisplayTestCase
from framework_test import alive
from pictures import pixel_census
from poll import poll
from programs import REPO, Program, hack_executable, only_on_linux

SAVER, DIALOG = "Screen saver", "About."
BOX = hack_test.BOX


def closing(streams):
    """A wrap that starts the command with those of its standard streams closed."""
    return lambda command: ["sh", "-c", f'exec "$0" "$@" {streams}', *command]


def session_buses(display):
    """Pids of the bus launchers and daemons started for display; one that has ended has no
    environment left to read."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() not in ("dbus-launch", "dbus-daemon"):
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
        if f"DISPLAY={display}".encode() in environ:
            found.append(int(pid))
    return found


@only_on_linux("the standard streams, the bus and xautolock are the Linux programs' own")
class WatcherStartTest(DisplayTestCase):
    def setUp(self):
        super().setUp()
        self.hack = os.path.join(self.folder, "snowsaver-hack")
        shutil.copy(hack_executable(), self.hack)
        os.chmod(self.hack, 0o755)

    def start_hack(self, *args, **how):
        saver, self.exe = self.exe, self.hack
        try:
            return self.start(*args, **how)
        finally:
            self.exe = saver

    def run_saver(self, **how):
        saver = self.start("/s", **how)
        self.wait_window(SAVER, program=saver)
        self.wait_grabs(saver)
        self.key("a")
        self.assertExits(saver, 0)

    def run_dialog(self, **how):
        if os.path.exists(self.mode_path):
            os.remove(self.mode_path)
        dialog = self.start("/c", **how)
        self.focus(self.wait_window(DIALOG, program=dialog))
        self.key("Return")
        self.assertExits(dialog, 0)
        self.assertEqual(self.read_mode(), b" 3 \r\n")

    def run_hack(self, **how):
        window = self.x.create_window(*BOX)
        self.addCleanup(self.x.destroy_window, window)
        hack = self.start_hack("-window-id", str(window), "--mode", "5", **how)
        snowing = poll(lambda: pixel_census(hack_test.region(self.screenshot(), *BOX))[1], 5)
        self.assertTrue(snowing, "no white pixel in its window within 5 s")
        hack.proc.send_signal(signal.SIGTERM)
        self.assertExits(hack, 0)

    def each(self):
        return (("/s", self.run_saver), ("/c", self.run_dialog), ("the hack", self.run_hack))

    def test_with_the_standard_streams_closed_each_shows_its_window_and_ends_as_usual(self):
        # As xautolock starts its locker, stderr alone, and all three. Without a runtime folder the
        # toolkit's first words are a warning to descriptor 2, whatever holds that number then.
        for streams in (">&- 2>&-", "2>&-", "<&- >&- 2>&-"):
            for name, run in self.each():
                with self.subTest(name, closed=streams):
                    run(wrap=closing(streams), env={"XDG_RUNTIME_DIR": None})

    def test_without_a_session_bus_none_is_left_behind(self):
        for name, run in self.each():
            with self.subTest(name):
                # A bus left on this display number by an earlier program is none of this one's.
                before = set(session_buses(self.display))
                run(env={"DBUS_SESSION_BUS_ADDRESS": None})
                left = [pid for pid in session_buses(self.display) if pid not in before]
                for pid in left:
                    os.kill(pid, signal.SIGTERM)
                self.assertEqual(left, [], "a session bus outlives the program")

    @unittest.skipUnless(shutil.which("xautolock"), "xautolock is not installed: Debian 13 has none")
    def test_xautolock_with_the_readme_line_starts_the_saver_and_a_key_ends_it(self):
        with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
            line = re.search(r"^xautolock .*'exec /path/to/snowsaver /s'$", f.read(), re.M)
        self.assertIsNotNone(line, "the README's xautolock line")
        command = shlex.split(line.group(0).replace("/path/to/snowsaver", self.exe))
        env = self.env()
        env.pop("XDG_RUNTIME_DIR", None)
        err_path = os.path.join(self.folder, "xautolock.txt")
        with open(err_path, "wb") as err:
            watcher = Program(subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=err,
                                               stderr=err, start_new_session=True), err_path)

        def stop():
            # The watcher first, then for a moment every saver, one it started last too.
            watcher.kill()
            until = time.monotonic() + 1
            while time.monotonic() < until:
                for p in alive(self.exe):
                    os.kill(p[0], signal.SIGKILL)
                time.sleep(0.05)
        self.addCleanup(stop)

        # A request that comes while it is still starting may be lost: ask again until it starts the
        # saver. One that comes while the saver runs is kept, and starts a saver anew once the key
        # has ended this one; so what must end is the saver that was started.
        def lock_now():
            subprocess.run(["xautolock", "-locknow"], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=10)
            return alive(self.exe) or not watcher.running()
        self.assertTrue(poll(lock_now, 20, interval=0.5), "no saver within 20 s")
        self.wait_window(SAVER, program=watcher)
        savers = alive(self.exe)
        self.assertEqual(len(savers), 1)
        started = savers[0][0]
        self.wait_grabs(watcher)
        self.key("a")
        self.assertTrue(poll(lambda: started not in [p[0] for p in alive(self.exe)], 5),
                        "the saver still runs after a key")
        self.assertTrue(watcher.running(), watcher.stderr())


