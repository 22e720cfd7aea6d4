"""What snowsaver-idle shows on every Wayland compositor with an idle protocol, run as the
compositor's own user: a saver once the seat has been idle for the time given, never a second while
one runs, none while input comes or a window shows an idle inhibitor; the protocol it takes; its
words when the compositor goes. The saver is a script that notes when it starts and runs while a
file is there."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from poll import poll
from programs import built
from users import give_to_unprivileged

WATCHER = os.environ.get("SNOWSAVER_IDLE") or built("SNOWSAVER_IDLE", "bin/snowsaver-idle")
TESTS = os.path.join(os.path.dirname(WATCHER), "..", "tests")
WLINHIBIT = os.environ.get("WLINHIBIT") or os.path.join(TESTS, "wlinhibit")
WLPOINTER = os.environ.get("WLPOINTER") or os.path.join(TESTS, "wlpointer")

SAVER = """#!/bin/sh
echo "$(date +%s.%N) $*" >>"$0.started"
while [ -e "$0.hold" ]; do sleep 0.05; done
"""


class Inhibitor:
    """wlinhibit's window, with its inhibitor, until closed."""

    def __init__(self, compositor):
        self.proc = subprocess.Popen([WLINHIBIT], env=compositor.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        line = self.proc.stdout.readline()
        if line != b"ok\n":
            raise RuntimeError(f"wlinhibit: {line!r} {self.proc.stderr.read()!r}")

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait(5)
        self.proc.stdout.close()
        self.proc.stderr.close()


class IdleOnADesktop:
    """What every Wayland desktop with an idle watch shows; a subclass gives COMPOSITOR and its input."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="snowsaver-idle-wayland-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.exe = os.path.join(self.work, "snowsaver-idle")
        shutil.copy(WATCHER, self.exe)
        self.saver = os.path.join(self.work, "saver")
        with open(self.saver, "w") as f:
            f.write(SAVER)
        os.chmod(self.saver, 0o755)
        os.chmod(self.work, 0o755)
        # The watcher runs as the compositor's user, and so does the saver, which writes here.
        give_to_unprivileged(self.work, self.exe, self.saver)
        self.desktop = self.COMPOSITOR()
        self.addCleanup(self.desktop.stop)

    def watch(self, *args, env=None):
        err = tempfile.TemporaryFile()
        self.addCleanup(err.close)
        env = {**self.desktop.env(), "HOME": self.desktop.runtime, **(env or {})}
        # In a group of its own with its savers, which go with it.
        proc = subprocess.Popen([*self.desktop.prefix, self.exe, "--saver", self.saver, *args], env=env,
                                stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
        self.addCleanup(lambda: (proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL), proc.wait()))
        proc.err = err
        proc.started = time.time()
        return proc

    def stderr(self, proc):
        proc.err.seek(0)
        return proc.err.read().decode(errors="replace")

    def starts(self):
        """When each saver started, with its arguments."""
        try:
            with open(self.saver + ".started") as f:
                return [(float(when), args) for when, _, args in (line.rstrip("\n").partition(" ") for line in f)]
        except FileNotFoundError:
            return []

    def hold(self):
        """Savers run until let_go."""
        open(self.saver + ".hold", "w").close()

    def let_go(self):
        os.unlink(self.saver + ".hold")
        return time.time()

    def test_a_saver_after_the_idle_time_none_beside_it_and_the_next_counted_from_its_end(self):
        self.hold()
        watcher = self.watch("--seconds", "3")
        self.assertTrue(poll(self.starts, 7), self.stderr(watcher))
        (first, args), = self.starts()
        self.assertEqual(args, "/s")
        self.assertGreater(first - watcher.started, 2.5, "started before the idle time")
        time.sleep(4)
        self.assertEqual(len(self.starts()), 1, "a second saver while one runs")
        ended = self.let_go()
        self.assertTrue(poll(lambda: len(self.starts()) == 2, 8), self.stderr(watcher))
        self.assertGreater(self.starts()[1][0] - ended, 2.5, "the next saver not counted from the end of the last")
        self.assertIsNone(watcher.poll())

    def test_input_keeps_the_saver_off_and_the_idle_time_counts_from_the_last(self):
        for name, give in self.inputs():
            with self.subTest(name):
                watcher = self.watch("--seconds", "3")
                try:
                    until = time.monotonic() + 7
                    while time.monotonic() < until:
                        give()
                        last = time.time()
                        time.sleep(1)
                    self.assertEqual(self.starts(), [], "a saver while input came")
                    self.assertTrue(poll(self.starts, 6), self.stderr(watcher))
                    self.assertGreater(self.starts()[0][0] - last, 2.5, "the idle time not counted from the last input")
                finally:
                    os.killpg(watcher.pid, signal.SIGKILL)
                    watcher.wait()
                    if os.path.exists(self.saver + ".started"):
                        os.unlink(self.saver + ".started")

    def test_a_lost_compositor_ends_it_with_status_1_and_the_usual_line(self):
        self.hold()
        watcher = self.watch("--seconds", "1")
        self.assertTrue(poll(self.starts, 6), self.stderr(watcher))
        self.desktop.kill()
        self.assertEqual(watcher.wait(5), 1)
        self.assertEqual(self.stderr(watcher), "snowsaver-idle: lost the connection to the display\n")


class IdleOnACompositor(IdleOnADesktop):
    """What a compositor shows whose idle protocol the watch takes."""

    def test_no_saver_while_a_window_shows_an_idle_inhibitor_and_one_after_it_goes(self):
        inhibitor = Inhibitor(self.desktop)
        self.addCleanup(inhibitor.close)
        watcher = self.watch("--seconds", "2")
        self.assertIsNone(poll(self.starts, 7), "a saver while the inhibitor showed")
        inhibitor.close()
        gone = time.time()
        self.assertTrue(poll(self.starts, 6), self.stderr(watcher))
        self.assertGreater(self.starts()[0][0] - gone, 1.5, "the idle time not counted from the inhibitor's end")

    def test_takes_ext_idle_notify_where_offered_else_kdes(self):
        offered = self.globals()
        watcher = self.watch("--seconds", "300", env={"WAYLAND_DEBUG": "1"})
        request = poll(lambda: re.search(r"-> (ext_idle_notifier_v1|org_kde_kwin_idle)[@#]\d+\.get_idle_",
                                         self.stderr(watcher)), 10)
        self.assertIsNotNone(request, self.stderr(watcher)[-2000:])
        wanted = "ext_idle_notifier_v1" if "ext_idle_notifier_v1" in offered else "org_kde_kwin_idle"
        self.assertEqual(request.group(1), wanted, offered)

    def globals(self):
        """The names of the compositor's globals, as a client is told them."""
        said = subprocess.run([WLPOINTER], env={**self.desktop.env(), "WAYLAND_DEBUG": "1"}, input=b"",
                              capture_output=True, timeout=10).stderr.decode()
        return set(re.findall(r'wl_registry[@#]2\.global\(\d+, "(\w+)"', said))

