"""snowsaver-idle under test: the watcher, and a stand-in saver that notes each start in a file."""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

from programs import Program, built
from xvfb import Xvfb

STAND_IN = """#!/bin/sh
# A saver that notes when it starts and how it was started, then runs for $STAND_IN_SECONDS.
echo "$(date +%s.%N) $*" >> "{log}"
exec sleep "${{STAND_IN_SECONDS:-1}}"
"""


def idle_executable():
    return built("SNOWSAVER_IDLE", "bin/snowsaver-idle")


class StandIn:
    """A saver script in a folder of its own, and what it noted."""

    def __init__(self, folder=None, seconds=1):
        self.folder = folder or tempfile.mkdtemp(prefix="snowsaver-idle-")
        self.log = os.path.join(self.folder, "starts")
        self.path = os.path.join(self.folder, "saver")
        self.seconds = seconds
        with open(self.path, "w") as f:
            f.write(STAND_IN.format(log=self.log))
        os.chmod(self.path, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)

    def starts(self):
        """(time, arguments) of each start so far."""
        try:
            with open(self.log) as f:
                return [(float(line.split(" ", 1)[0]), line.split(" ", 1)[1].strip()) for line in f]
        except FileNotFoundError:
            return []


def start_watcher(arguments, env, folder, wrap=lambda command: command):
    """The watcher started with arguments in env; its standard error goes to a file in folder."""
    err = os.path.join(folder, "watcher.err")
    with open(err, "wb") as f:
        proc = subprocess.Popen(wrap([idle_executable(), *arguments]), env=env, stdin=subprocess.DEVNULL,
                                stdout=f, stderr=f, start_new_session=True)
    watcher = Program(proc, err)
    watcher.started = time.time()
    return watcher


class IdleOnXvfb(unittest.TestCase):
    """A fresh Xvfb for each test, since the watch changes the server's settings, and a stand-in saver."""

    def setUp(self):
        self.xvfb = Xvfb(640, 480)
        self.addCleanup(self.xvfb.stop)
        self.saver = StandIn()
        self.addCleanup(shutil.rmtree, self.saver.folder, True)
        # No session bus: the plain X server's watch alone.
        self.env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(DISPLAY=self.xvfb.name, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/no-bus")

    def watch(self, *arguments, saver=None, **env):
        watcher = start_watcher([*arguments, "--saver", saver or self.saver.path], {**self.env, **env},
                                self.saver.folder)
        self.addCleanup(watcher.kill)
        return watcher

    def xset(self, *arguments):
        return subprocess.run(["xset", *arguments], env=self.env, check=True, capture_output=True, text=True).stdout

    def settings(self):
        text = self.xset("q")
        blanking = re.search(r"prefer blanking:\s+(\w+)\s+allow exposures:\s+(\w+)", text)
        timeout = re.search(r"timeout:\s+(\d+)\s+cycle:\s+(\d+)", text)
        return blanking.groups() + timeout.groups()

    def move_pointer(self, x):
        subprocess.run(["xdotool", "mousemove", str(x), "100"], env=self.env, check=True)
