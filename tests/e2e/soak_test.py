"""The saver left running: it keeps snowing at a steady rate, its memory stops growing, and a key
still ends it. SOAK_SECONDS sets how long it runs: 10 s by default, ten minutes in ./x soak."""

import os
import statistics
import sys
import time

from displaytest import DisplayTestCase
from xclient import DamageCounter

SECONDS = max(3.0, float(os.environ.get("SOAK_SECONDS", "10")))
# Memory may still grow while the toolkit warms up; after this, its peak must hold.
WARM_UP = 60.0 if SECONDS >= 300 else min(10.0, SECONDS / 3)
# Peak memory may end this much above its level at the end of the warm-up.
GROWTH_ALLOWED_KB = 2048
STALL = 1.5            # seconds without a frame, at most
SLOWDOWN = 0.75        # the last third's median rate, at least this share of the first third's
SNOW_EVERY = 5.0       # seconds between looks at the screen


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
        counter = DamageCounter(self.xvfb.number, window)
        self.addCleanup(counter.close)
        counter.pump(time.monotonic() + 2)
        self.assertIsNotNone(counter.last_report, "the saver shows no frame")
        counter.restart()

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
                # Counting waits while the screen comes in: that second may read a frame or two low.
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
