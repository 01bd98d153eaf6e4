"""Processes a test starts, and ends with it. Each is started to die with
the driver, however the driver ends: a test's timeout kills the driver,
and no cleanup of its own runs then. What they start in turn (Orca's
speech server) ends as they do: an idle speech server ends itself."""

import os
import subprocess


def start(command, **options):
    """subprocess.Popen, with the process killed as the driver ends."""
    return subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", *command], **options)


def processes():
    """(pid, name, command line) of this user's processes."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.stat(f"/proc/{entry}").st_uid != os.getuid():
                continue
            with open(f"/proc/{entry}/comm") as file:
                name = file.read().strip()
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                command = file.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        found.append((int(entry), name, command))
    return found


def another_orca():
    # Orca names its process "orca"; its command line is Python's.
    return any(name == "orca" for _, name, _ in processes())


def tell_session_bus(variables):
    """Sets variables in the environment the session bus starts its
    services with, as a desktop's session does."""
    subprocess.run(["dbus-update-activation-environment", *(f"{name}={value}" for name, value in variables.items())],
                   check=True)
