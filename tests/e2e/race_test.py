"""The single instance under a race: many copies started at one instant."""

import os
import time

from displaytest import DisplayTestCase
from poll import poll
from programs import WINE_BUILD

# Every one of these shows a window when it is the only copy.
ASSORTED = [["/s"], [], ["/c"], ["/S"], ["/c:42"], ["/C"], ["/c", "7"]]
COPIES, RUNS = 20, 25
TITLES = ("Screen saver", "About.")

# Each copy opens the FIFO first; the opens all return together when the test opens its end.
BARRIER = 'exec 3<"$BARRIER_FIFO"; exec 3<&-; exec "$0" "$@"'


def waiting(pid):
    """Whether the process sleeps in the open of a FIFO that has no writer yet."""
    try:
        with open(f"/proc/{pid}/wchan") as f:
            return f.read() == "wait_for_partner"
    except OSError:
        return False


class RaceTest(DisplayTestCase):
    def start_together(self, argument_lists):
        fifo = os.path.join(self._work, "barrier")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        os.environ["BARRIER_FIFO"] = fifo
        try:
            copies = [self.start(*args, wrap=lambda command: ["sh", "-c", BARRIER, *command])
                      for args in argument_lists]
        finally:
            del os.environ["BARRIER_FIFO"]
        # Once every copy waits at the FIFO, opening its other end lets them all go at once.
        self.assertTrue(poll(lambda: all(waiting(c.proc.pid) for c in copies), 10), "the copies never met")
        os.close(os.open(fifo, os.O_WRONLY))
        return copies

    def windows(self):
        return [w for title in TITLES for w in self.visible_windows(title)]

    def test_of_twenty_copies_started_at_once_exactly_one_shows_a_window(self):
        for run in range(RUNS):
            with self.subTest(run=run):
                self.x.watch_root()
                copies = self.start_together(ASSORTED[(run + i) % len(ASSORTED)] for i in range(COPIES))
                try:
                    self.one_survivor(copies)
                finally:
                    # A kill leaves nothing behind, and no copy lives on into the next run, whatever
                    # this one found.
                    for c in copies:
                        c.kill()
                    self.assertTrue(poll(lambda: not self.windows(), 5))

    def one_survivor(self, copies):
        released = time.monotonic()
        # Under Wine twenty processes take a while to start at all.
        settle = 10.0 if WINE_BUILD else 1.0
        self.assertTrue(poll(lambda: sum(c.running() for c in copies) <= 1, settle),
                        f"{sum(c.running() for c in copies)} copies still run {settle} s after the start")
        survivors = [c for c in copies if c.running()]
        self.assertEqual(len(survivors), 1, [c.stderr() for c in copies if c.wait(0)])
        for c in copies:
            if c is not survivors[0]:
                self.assertEqual(c.wait(0), 0, c.stderr())
        self.assertTrue(poll(lambda: len(self.windows()) == 1, 10), "the survivor shows no window")
        self.assertEqual(len(self.x.mapped_windows()), 1, "another copy mapped a window")
        self.assertLess(time.monotonic() - released, 15)

    def test_a_killed_copy_does_not_stop_the_next_start(self):
        first = self.start("/s")
        self.wait_window("Screen saver", program=first)
        first.kill()
        second = self.start("/c")
        window = self.wait_window("About.", program=second)
        self.focus(window)
        self.key("Return")
        self.assertExits(second, 0)
