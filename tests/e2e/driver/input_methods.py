"""Input methods on the test's own bus, each with a configuration of its
own: ibus, with a monitor of everything on its bus, and fcitx5."""

import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile

from driver.processes import start
from driver.waiting import wait_for


class IBus:
    """An ibus daemon of its own, and a monitor of everything on its bus; or
    a monitor of the daemon at address, which a desktop started (GNOME's,
    which the shell talks to on the program's behalf)."""

    def __init__(self, folder, address=None):
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_CACHE_HOME=os.path.join(folder, "cache"))
        self.daemon = self.address_file = self.monitor = self.log = None
        self._folder = folder
        if address:
            self.address = address
            self._listen()
        else:
            self._start()

    def _start(self):
        self.env.pop("IBUS_ADDRESS", None)
        self.daemon = start(["ibus-daemon", "--single", "--panel=disable", "--emoji-extension=disable",
                             "--config=disable", "--cache=none"], env=self.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.address = wait_for(self._address, 30, "the ibus daemon")
        pattern = os.path.join(self.env["XDG_CONFIG_HOME"], "ibus", "bus", "*")
        self.address_file = glob.glob(pattern)[0]
        self._listen()

    def _listen(self):
        self.env["IBUS_ADDRESS"] = self.address
        if self.log:
            self.log.close()
        self.log = open(os.path.join(self._folder, "monitor.log"), "w+")
        # Line-buffered, so that each message is there as it comes.
        self.monitor = start(["stdbuf", "-oL", "dbus-monitor", "--address", self.address], stdout=self.log,
                             stderr=subprocess.DEVNULL)
        wait_for(self._heard, 30, "the monitor to listen")

    def _address(self):
        """The daemon's address once it answers on it."""
        found = subprocess.run(["ibus", "address"], env=self.env, capture_output=True, text=True).stdout.strip()
        return found if found.startswith("unix:") else None

    def _heard(self):
        subprocess.run(["ibus", "engine"], env=self.env, capture_output=True)
        return "method call" in self.messages()

    def variables(self):
        """What a program that types through it has in its environment: none
        where the desktop's compositor talks to it."""
        return {"QT_IM_MODULE": "ibus", "IBUS_ADDRESS_FILE": self.address_file} if self.daemon else {}

    def engine(self):
        """The engine every field composes with now."""
        return subprocess.run(["ibus", "engine"], env=self.env, capture_output=True, text=True).stdout.strip()

    def use_engine(self, name):
        subprocess.run(["ibus", "engine", name], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def messages(self):
        self.log.flush()
        with open(self.log.name) as file:
            return file.read()

    def surrounding_texts(self):
        """The text of every SetSurroundingText call, in order."""
        texts = []
        for block in re.split(r"\n(?=\S)", self.messages()):
            if "member=SetSurroundingText" in block:
                strings = re.findall(r'string "((?:[^"\\]|\\.)*)"', block)
                texts.append("".join(s for s in strings if s not in ("IBusText", "IBusAttrList")))
        return texts

    def keys_sent(self):
        """How many keys the program has handed the daemon."""
        return self.messages().count("member=ProcessKeyEvent")

    def heard(self):
        """What the program has told it so far: (keys, surrounding texts)."""
        return self.keys_sent(), self.surrounding_texts()

    def focused(self):
        """Whether a program's field has an input context of its, focused:
        until then the program's keys pass it by."""
        return "member=FocusIn" in self.messages()

    def pause(self):
        """Stops the daemon, through which every key to an engine goes."""
        self.daemon.send_signal(signal.SIGSTOP)

    def resume(self):
        self.daemon.send_signal(signal.SIGCONT)

    def kill(self):
        """Kills the daemon (SIGKILL), as a crash ends it."""
        self.daemon.kill()
        self.daemon.wait()

    def restart(self):
        """Once the killed daemon has ended, and its monitor with its bus,
        a new daemon, as the session starts one, at the address file the
        old one left; heard() counts from it on."""
        self.daemon.wait(timeout=10)
        self.monitor.wait(timeout=10)
        self._start()

    def close(self):
        if self.daemon:
            self.resume()
        for process in (self.monitor, self.daemon):
            if process:
                process.terminate()
                process.wait(timeout=10)
        self.log.close()


ADDONS_OFF = "xcb,xim,wayland,waylandim,notificationitem,kimpanel,classicui,clipboard,unicode,quickphrase"


class Fcitx:
    """fcitx5 on this session's bus, with a configuration of its own: its
    keyboard layout engine, or (engine) another that every field starts
    with, such as "pinyin"; a context manager."""

    def __init__(self, engine=None):
        self.folder = folder = tempfile.mkdtemp()
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_DATA_HOME=os.path.join(folder, "data"), HOME=folder)
        if engine:
            config = os.path.join(folder, "config", "fcitx5")
            os.makedirs(config)
            with open(os.path.join(config, "profile"), "w") as file:
                file.write(f"[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM={engine}\n\n"
                           f"[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                           f"[Groups/0/Items/1]\nName={engine}\nLayout=\n\n[GroupOrder]\n0=Default\n")
            with open(os.path.join(config, "config"), "w") as file:
                file.write("[Behavior]\nActiveByDefault=True\n")
        self.env.pop("DISPLAY", None)
        self.log = open(os.path.join(folder, "fcitx5.log"), "w+")
        self.daemon = start(["fcitx5", f"--disable={ADDONS_OFF}", "--keep"], env=self.env, stdout=self.log,
                            stderr=subprocess.STDOUT)
        wait_for(lambda: self.daemon.poll() is not None or self._on_bus(), 30, "fcitx5 on the bus")
        assert self.daemon.poll() is None, "fcitx5 ended at start"
        # What programs tell their input contexts, line-buffered so that each
        # message is there as it comes.
        self._monitor_log = open(os.path.join(folder, "monitor.log"), "w+")
        self._monitor = start(["stdbuf", "-oL", "dbus-monitor", "--session",
                               "type='method_call',interface='org.fcitx.Fcitx.InputContext1'"],
                              stdout=self._monitor_log, stderr=subprocess.DEVNULL)
        wait_for(lambda: "NameAcquired" in self._monitored() or "member=" in self._monitored(), 30,
                 "the monitor to listen")

    def _on_bus(self):
        # Asked so as not to start it: fcitx5-remote would have the bus
        # start a second fcitx5 of the user's, which takes the name first.
        answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                 "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5"],
                                env=self.env, capture_output=True, text=True).stdout
        return "boolean true" in answer

    def variables(self):
        """What a program that types through it has in its environment."""
        return {"QT_IM_MODULE": "fcitx"}

    def _monitored(self):
        self._monitor_log.flush()
        with open(self._monitor_log.name) as file:
            return file.read()

    def focused(self):
        """Whether a program's field has an input context of its, focused:
        until then the program's keys pass it by."""
        return "member=FocusIn" in self._monitored()

    def heard(self):
        """What programs have told it so far: (keys, surrounding texts)."""
        messages = self._monitored()
        texts = []
        for block in re.split(r"\n(?=\S)", messages):
            if "member=SetSurroundingText" in block:
                texts.append("".join(re.findall(r'string "((?:[^"\\]|\\.)*)"', block)))
        return messages.count("member=ProcessKeyEvent"), texts

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as file:
            return file.read()

    def pause(self):
        self.daemon.send_signal(signal.SIGSTOP)

    def resume(self):
        self.daemon.send_signal(signal.SIGCONT)

    def close(self):
        self.resume()
        for process in (self._monitor, self.daemon):
            process.terminate()
            process.wait(timeout=10)
        self._monitor_log.close()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
