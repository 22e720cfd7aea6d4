"""Who runs what: what must not run as root (xscreensaver, a user the files deny) runs as nobody
when the tests are root, else as the tests' own user; and what only root may do (a private mount)."""

import functools
import os
import shutil
import subprocess

NOBODY = 65534
UNPRIVILEGED = NOBODY if os.getuid() == 0 else os.getuid()
NEEDS_ROOT = "needs root, or sudo without a password"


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


def as_root(command, env):
    """command as root, for what only root may do (a private mount): through sudo, which keeps
    nothing of the environment but env, when the tests are not root."""
    if os.getuid() == 0:
        return list(command)
    return ["sudo", "-n", "env", "-i", *(f"{k}={v}" for k, v in env.items()), *command]
