"""A private X server, Xvfb, on a display number of its own choosing."""

import contextlib
import os
import select
import subprocess
import time

SCREEN_W, SCREEN_H = 1280, 1024

# The GTK programs the tests start (metacity, xscreensaver's settings, MATE's saver) probe GLX as
# they open the display, and on a loaded machine that probe of Xvfb's software GL can hang for good.
os.environ.setdefault("GDK_GL", "disable")


class Xvfb:
    def __init__(self, width=SCREEN_W, height=SCREEN_H):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
             "-screen", "0", f"{width}x{height}x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not report its display")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display")
                number += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.number = int(number)
        self.name = f":{self.number}"

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def crash(self):
        """Gone at once, as a server that dies: no client is closed down first, so no
        window is destroyed and no event sent before the connections break."""
        self.proc.kill()
        self.proc.wait()
        for leftover in (f"/tmp/.X{self.number}-lock", f"/tmp/.X11-unix/X{self.number}"):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(leftover)
