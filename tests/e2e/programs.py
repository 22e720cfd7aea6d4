"""The programs under test: where the build put them, and a handle on one that was started."""

import os
import signal
import subprocess
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The Windows build, when its folder is given: the programs are its .scr and .exe, run under Wine,
# one prefix and one wine server per display.
WINE_BUILD = os.environ.get("WINE_BUILD")


def built(variable, relative):
    """A built program: the path in the environment variable, else its place under build/."""
    path = os.environ.get(variable) or os.path.join(REPO, "build", relative)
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
    path = os.environ.get("SNOWSAVER_INSTALLED") or os.path.join(REPO, "build-install", "bin", "snowsaver")
    return path if os.path.isfile(path) else None


def only_on_linux(reason):
    """Skips a test that the Windows build cannot take, saying why."""
    return unittest.skipIf(WINE_BUILD, reason)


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
