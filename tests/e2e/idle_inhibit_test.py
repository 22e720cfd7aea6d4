"""snowsaver-idle on a private session bus under Xvfb: the inhibits that browsers and video players
ask of org.freedesktop.ScreenSaver, and the other programs that may own the bus's names."""

import os
import select
import shutil
import signal
import subprocess
import time
import unittest

from displaytest import DisplayTestCase
from idlewatch import StandIn
from poll import poll
from programs import REPO, only_on_linux

SECONDS = 3
PATHS = ("/org/freedesktop/ScreenSaver", "/ScreenSaver")

# The session bus's own configuration, less its service folders: no call here starts a program
# installed on the machine (mate-screensaver has a service file).
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""



def built(relative):
    return os.path.join(os.environ.get("SNOWSAVER_BUILD") or os.path.join(REPO, "build"), relative)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Bus:
    """A dbus-daemon of its own; its address."""

    def __init__(self, folder):
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(folder=folder))
        self.proc = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address"],
                                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     text=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon gave no address")

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class Client:
    """The inhibitor tool: one connection to the bus, which lasts while it runs."""

    def __init__(self, address):
        self.proc = subprocess.Popen([built("tests/inhibitor")], env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": address},
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line, timeout=10):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        if not select.select([self.proc.stdout], [], [], timeout)[0]:
            raise AssertionError(f"no answer to {line!r} within {timeout} s")
        return self.proc.stdout.readline().strip()

    def inhibit(self, path=PATHS[0]):
        """The cookie, once the watcher serves the name."""
        answer = poll(lambda: (lambda a: a if a.isdigit() else None)(self.ask(f"inhibit {path}")), 10, interval=0.1)
        if not answer:
            raise AssertionError(f"no cookie at {path}: {self.ask(f'inhibit {path}')}")
        return int(answer)

    def end(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


@only_on_linux("the session bus is the Linux watcher's")
class IdleInhibitTest(DisplayTestCase):
    def setUp(self):
        super().setUp()
        self.bus = Bus(self._work)
        self.addCleanup(self.bus.stop)
        self.make_saver("saver")

    def make_saver(self, name):
        folder = os.path.join(self.folder, name)
        os.mkdir(folder)
        self.stand_in = StandIn(folder)
        self.saver = self.stand_in.path

    def client(self):
        client = Client(self.bus.address)
        self.addCleanup(client.end)
        return client

    def start_watcher(self, bus=True):
        saver, self.exe = self.exe, built("bin/snowsaver-idle")
        try:
            watcher = self.start("--seconds", str(SECONDS), "--saver", self.saver,
                                 env={"DBUS_SESSION_BUS_ADDRESS": self.bus.address if bus else None,
                                      # Runs until it is ended, as a saver does until a key.
                                      "STAND_IN_SECONDS": "600"})
        finally:
            self.exe = saver

        self.addCleanup(self.stop_watcher, watcher)
        return watcher

    def stop_watcher(self, watcher):
        # Ended as the session ends it, so that the server's settings come back for the next one; then
        # the saver it left, in its group.
        if watcher.running():
            watcher.proc.send_signal(signal.SIGTERM)
            watcher.wait(5)
        try:
            os.killpg(watcher.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def starts(self):
        return [arguments for _, arguments in self.stand_in.starts()]

    def assertNoSaverFor(self, seconds, watcher):
        time.sleep(seconds)
        self.assertEqual(self.starts(), [], watcher.stderr())
        self.assertTrue(watcher.running(), watcher.stderr())

    def assertSaverAbout(self, since, watcher):
        """One saver, started with /s some SECONDS after since."""
        self.assertTrue(poll(self.starts, SECONDS + 3), f"no saver within {SECONDS + 3} s\n{watcher.stderr()}")
        waited = time.monotonic() - since
        self.assertGreaterEqual(waited, SECONDS - 0.5, "the count did not start afresh")
        self.assertEqual(self.starts(), ["/s"])

    def test_an_inhibit_keeps_the_saver_off_until_its_uninhibit_then_one_comes_as_long_after(self):
        watcher = self.start_watcher()
        client = self.client()
        cookie = client.inhibit(PATHS[0])
        self.assertNotEqual(cookie, 0)
        self.assertNoSaverFor(2 * SECONDS + 1, watcher)
        self.assertEqual(client.ask(f"uninhibit {PATHS[0]} {cookie}"), "ok")
        self.assertSaverAbout(time.monotonic(), watcher)

    def test_an_inhibit_ends_with_its_callers_connection(self):
        watcher = self.start_watcher()
        client = self.client()
        client.inhibit(PATHS[1])
        self.assertNoSaverFor(2 * SECONDS + 1, watcher)
        client.end()   # killed: it says nothing to anyone
        self.assertSaverAbout(time.monotonic(), watcher)

    def test_a_lost_bus_ends_the_inhibits_and_the_watcher_goes_on(self):
        watcher = self.start_watcher()
        self.client().inhibit()
        self.assertNoSaverFor(SECONDS + 1, watcher)
        self.bus.stop()
        lost = time.monotonic()
        # And sleeps: a loop that still watched the socket gone would wake at once, every time.
        before = cpu_seconds(watcher.proc.pid)
        time.sleep(1)
        self.assertLess(cpu_seconds(watcher.proc.pid) - before, 0.2)
        self.assertSaverAbout(lost, watcher)
        self.assertEqual(watcher.stderr(), "")

    def test_only_the_holder_ends_its_inhibits_and_the_saver_waits_for_the_last(self):
        watcher = self.start_watcher()
        holder, other = self.client(), self.client()
        first, second = holder.inhibit(PATHS[0]), holder.inhibit(PATHS[1])
        self.assertNotEqual(first, second)
        for cookie in (first, second, 4242):
            with self.subTest(cookie=cookie):
                self.assertEqual(other.ask(f"uninhibit {PATHS[0]} {cookie}"),
                                 "error org.freedesktop.DBus.Error.AccessDenied")
        self.assertEqual(holder.ask(f"uninhibit {PATHS[1]} {first}"), "ok")
        self.assertEqual(holder.ask(f"uninhibit {PATHS[1]} {first}"), "error org.freedesktop.DBus.Error.AccessDenied")
        # Nor does a caller that says, as only the bus may, that the holder has gone.
        name = holder.ask("name")
        subprocess.run(["busctl", f"--address={self.bus.address}", "emit", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "NameOwnerChanged", "sss", name, name, ""], check=True, capture_output=True)
        self.assertNoSaverFor(2 * SECONDS + 1, watcher)
        self.assertEqual(holder.ask(f"uninhibit {PATHS[0]} {second}"), "ok")
        self.assertSaverAbout(time.monotonic(), watcher)

    def test_a_hostile_caller_is_bounded_and_answered_and_the_watcher_goes_on(self):
        watcher = self.start_watcher()
        hostile = self.client()
        cookies = {hostile.inhibit() for _ in range(64)}
        self.assertEqual(len(cookies), 64)
        self.assertEqual(hostile.ask(f"inhibit {PATHS[0]}"), "error org.freedesktop.DBus.Error.LimitsExceeded")
        # Another caller is not refused for it.
        self.client().inhibit()
        for call in (["Inhibit", "u", "5"], ["Inhibit", "s", "only one"], ["UnInhibit", "s", "7"], ["Nothing"]):
            with self.subTest(call=call):
                answer = subprocess.run(["busctl", f"--address={self.bus.address}", "call", "org.freedesktop.ScreenSaver",
                                         PATHS[0], "org.freedesktop.ScreenSaver", *call], capture_output=True, text=True)
                self.assertNotEqual(answer.returncode, 0, answer.stdout)
        self.assertTrue(watcher.running(), watcher.stderr())
        hostile.end()
        self.assertEqual(self.starts(), [])

    def test_where_the_name_is_someone_elses_or_there_is_no_bus_the_server_timer_alone_starts_the_saver(self):
        for case in ("owned", "no bus"):
            with self.subTest(case):
                self.make_saver(case.replace(" ", "-"))
                owner = self.client()
                if case == "owned":
                    self.assertEqual(owner.ask("own org.freedesktop.ScreenSaver"), "ok")
                since = time.monotonic()
                watcher = self.start_watcher(bus=case != "no bus")
                self.assertSaverAbout(since, watcher)
                self.assertEqual(watcher.stderr(), "")
                if case == "owned":
                    # Its owner keeps it, and the watcher waits in no queue for it.
                    self.assertEqual(self.client().ask("own org.freedesktop.ScreenSaver"), "error File exists")
                    owner.end()
                    self.assertTrue(poll(lambda: self.client().ask("own org.freedesktop.ScreenSaver") == "ok", 5))
                self.stop_watcher(watcher)
                owner.end()

    @unittest.skipUnless(shutil.which("mate-screensaver"), "mate-screensaver is not installed")
    def test_while_mate_screensaver_runs_none_is_started_and_that_is_said_once(self):
        framework = subprocess.Popen(["mate-screensaver", "--no-daemon"],
                                     env={**os.environ, "DISPLAY": self.display, "HOME": self._work,
                                          "DBUS_SESSION_BUS_ADDRESS": self.bus.address},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: (framework.poll() is None and os.killpg(framework.pid, signal.SIGKILL), framework.wait()))
        owned = ["busctl", f"--address={self.bus.address}", "call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus", "NameHasOwner", "s", "org.mate.ScreenSaver"]
        self.assertTrue(poll(lambda: subprocess.run(owned, capture_output=True, text=True).stdout.strip() == "b true", 10),
                        "mate-screensaver took no name on the bus")
        watcher = self.start_watcher()
        self.assertNoSaverFor(3 * SECONDS + 1, watcher)
        said = [line for line in watcher.stderr().splitlines() if line]
        self.assertEqual(len(said), 1, said)
        self.assertIn("mate-screensaver runs in this session", said[0])

if __name__ == "__main__":
    unittest.main()
