"""Waiting for a state that can be seen, rather than for a time that is guessed."""

import time


def poll(predicate, timeout, interval=0.05):
    """The first truthy value of predicate() within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)
