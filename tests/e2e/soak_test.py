"""The saver left running: it keeps snowing at a steady rate, its memory stops growing, and a key
still ends it. SOAK_SECONDS sets how long it runs (30 by default)."""

import os
import select
import statistics
import struct
import sys
import time

from harness import DisplayTestCase, XClient, _pad

SECONDS = max(3.0, float(os.environ.get("SOAK_SECONDS", "30")))
# Memory may still grow while the toolkit warms up; after this, its peak must hold.
WARM_UP = 60.0 if SECONDS >= 300 else min(10.0, SECONDS / 3)
# Peak memory may end this much above its level at the end of the warm-up.
GROWTH_ALLOWED_KB = 2048
STALL = 1.5            # seconds without a frame, at most
SLOWDOWN = 0.75        # the last third's median rate, at least this share of the first third's
SNOW_EVERY = 5.0       # seconds between looks at the screen


class FrameCounter(XClient):
    """Counts the frames a window shows, by the X DAMAGE extension. Each tick repaints the saver's
    whole window, so the damaged area over the window's area is the number of frames, however the
    server splits or batches its reports."""

    def __init__(self, display_number, window):
        super().__init__(display_number)
        self.window = window
        damage, self.notify = self._extension("DAMAGE")
        self._reply(self._request(struct.pack("<BBHII", damage, 0, 3, 1, 1)))  # QueryVersion 1.1
        xc_misc, _ = self._extension("XC-MISC")
        reply = self._reply(self._request(struct.pack("<BBH", xc_misc, 1, 1)))  # GetXIDRange
        damage_id = struct.unpack_from("<I", reply, 8)[0]
        report_raw_rectangles = 0
        self._request(struct.pack("<BBHIIB3x", damage, 1, 4, damage_id, window, report_raw_rectangles))
        self.sync()
        self.area = 0
        self.last_report = None   # server time of the latest report, ms
        self.last_seen = None     # and when it came in, monotonic s
        self.longest_gap = 0      # ms between two reports, at most

    def _extension(self, name):
        n = name.encode()
        reply = self._reply(self._request(struct.pack("<BxHHxx", 98, 2 + (len(n) + 3) // 4, len(n))
                                          + n + b"\0" * _pad(len(n))))
        if not reply[8]:
            raise RuntimeError(f"the X server has no {name}")
        return reply[9], reply[10]

    def pump(self, until):
        """Takes in the reports that arrive before the monotonic time until."""
        while True:
            while self.events:
                self._note(self.events.pop(0))
            left = until - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return
            self.events.append(self._recv(32))

    def _note(self, event):
        if event[0] & 0x7F != self.notify:
            return
        stamp = struct.unpack_from("<I", event, 12)[0]
        _, _, width, height = struct.unpack_from("<hhHH", event, 16)
        _, _, window_w, window_h = struct.unpack_from("<hhHH", event, 24)
        if self.last_report is not None:
            self.longest_gap = max(self.longest_gap, (stamp - self.last_report) & 0xFFFFFFFF)
        self.last_report, self.last_seen = stamp, time.monotonic()
        self.area += width * height / (window_w * window_h)

    def frames(self):
        """Frames since the last call."""
        whole = int(self.area + 0.01)
        self.area -= whole
        return whole

    def white_pixels(self):
        """About how many white pixels the window shows now (32-bit pixels, low byte first)."""
        seq = self._request(struct.pack("<BBHIhhHHI", 73, 2, 5, self.window, 0, 0,
                                        *self._size(), 0xFFFFFFFF))  # GetImage, ZPixmap
        return self._reply(seq)[32:].count(b"\xff\xff\xff")

    def _size(self):
        reply = self._reply(self._request(struct.pack("<BxHI", 14, 2, self.window)))  # GetGeometry
        return struct.unpack_from("<HH", reply, 16)


def memory_kb(pid):
    """VmRSS and VmHWM of a process, in kB."""
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f)
    return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


def say(text):
    print(text, file=sys.stderr, flush=True)


class SoakTest(DisplayTestCase):
    def env(self):
        # ASan holds freed blocks back, 256 MB of them by default, which would read as growth; a
        # small quarantine still catches a block used soon after it is freed.
        env = super().env()
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=1"]))
        return env

    def test_snows_steadily_in_bounded_memory_then_a_key_ends_it(self):
        self.write_mode(b" 5 \r\n")
        saver = self.start("/s")
        window = self.wait_window("Screen saver", program=saver)
        counter = FrameCounter(self.xvfb.number, window)
        self.addCleanup(counter.close)
        counter.pump(time.monotonic() + 2)
        counter.frames()
        self.assertIsNotNone(counter.last_report, "the saver shows no frame")
        counter.longest_gap = 0

        say(f"the saver in mode 5 for {SECONDS:.0f} s")
        say("  time s   RSS kB   HWM kB  ticks/s")
        samples = []   # (time, rss, hwm, frames in that second)
        snow_looks = []
        start = time.monotonic()
        next_look = start
        for second in range(1, int(SECONDS) + 1):
            counter.pump(start + second)
            if not saver.running():
                self.fail(f"the saver ended after {second} s; stderr: {saver.stderr()!r}")
            rss, hwm = memory_kb(saver.proc.pid)
            samples.append((second, rss, hwm, counter.frames()))
            say("%8d %8d %8d %8d" % samples[-1])
            if time.monotonic() >= next_look:
                snow_looks.append(counter.white_pixels())
                next_look += SNOW_EVERY

        quiet_at_end = time.monotonic() - counter.last_seen
        rates = [s[3] for s in samples]
        say(f"ticks/s min {min(rates)} median {statistics.median(rates)} max {max(rates)}; "
            f"longest gap {counter.longest_gap} ms; "
            f"RSS {samples[0][1]} -> {samples[-1][1]} kB; HWM {samples[0][2]} -> {samples[-1][2]} kB")

        self.assertNotIn(0, snow_looks, f"white pixels at each look: {snow_looks}")
        self.assertLessEqual(counter.longest_gap, STALL * 1000, "a stall between two frames, ms")
        self.assertLessEqual(quiet_at_end, STALL, "seconds without a frame at the end")
        third = max(1, len(rates) // 3)
        first, last = statistics.median(rates[:third]), statistics.median(rates[-third:])
        self.assertGreaterEqual(last, SLOWDOWN * first, f"ticks/s fell from {first} to {last}")
        warm_hwm = next(hwm for t, _, hwm, _ in samples if t >= WARM_UP)
        self.assertLessEqual(samples[-1][2] - warm_hwm, GROWTH_ALLOWED_KB,
                             f"peak memory after {WARM_UP:.0f} s grew from {warm_hwm} to {samples[-1][2]} kB")

        self.key("a")
        self.assertExits(saver, 0, timeout=10)
