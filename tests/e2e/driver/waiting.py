"""Waiting on a condition, never a fixed sleep."""

import time


class Timeout(Exception):
    pass


def wait_for(condition, timeout, what):
    """Polls condition until it returns something true; never a fixed sleep."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.01)
