"""One desktop setting, a row of the table the promises are run across: the
session (X11 in Xvfb, Wayland natively on a headless sway, GNOME on
Wayland in a headless gnome-shell, where ibus is GNOME's own, or Plasma on
Wayland in KWin; either in its dark scheme too, "gnome-dark" and
"plasma-dark", set as its own settings set it), the input method (none,
ibus, fcitx5) and what listens on the accessibility bus (nothing, a
listener of the program's events, or Orca, which takes every key first as
well). A Desktop runs the program on
one; everything it starts ends with it."""

import collections
import contextlib
import itertools
import os
import shutil
import subprocess
import tempfile

import gi
import pyatspi
from Xlib import X, display

from driver.gnome import SESSION_VARIABLES, GnomeShell, RemoteKeyboard
from driver.input_methods import Fcitx, IBus
from driver.orca import Orca
from driver.plasma import FakeKeyboard, KWin, apply_colour_scheme
from driver.processes import another_orca, start, tell_session_bus
from driver.reading import APP_NAME, REFERENCE_CAPTION, TITLE, TITLE_SAID, TRAINING_CAPTION, Accessible, ScreenReaderListener, listed_time
from driver.tracing import Trace, a11y_bus_address, bus_path
from driver.waiting import Timeout, wait_for
from driver.wayland import Sway, VirtualKeyboard, VirtualPointer
from driver.wayland_log import WaylandLog, without_wayland_log
from driver.x11 import Keyboard, KeyRecorder, Xvfb, XSettings

SESSIONS = ("x11", "wayland", "gnome", "plasma", "gnome-dark", "plasma-dark")
INPUT_METHODS = ("none", "ibus", "fcitx5")
READERS = ("none", "listener", "orca")

# A Russian session, as our users have: Orca's words and the decimal comma.
RUSSIAN = {"LANG": "ru_RU.UTF-8", "LANGUAGE": "ru"}


def luminance(rgb):
    """The relative luminance of an sRGB colour (0 black, 1 white)."""
    def linear(channel):
        channel /= 255
        return channel / 12.92 if channel <= 0.03928 else ((channel + 0.055) / 1.055) ** 2.4

    red, green, blue = (linear(c) for c in rgb)
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


class OrcaElsewhere(Exception):
    """Orca refuses to start a second time for a user, and one runs."""


class Desktop:
    """The program on a setting, typed at with key times the window system
    gives each key, and read through AT-SPI; once started, its reference
    field has the focus.

    Optional, for what a test tries beyond the setting:
    - engine: the input method's engine every field starts with ("pinyin");
    - listener_keys: the listener takes every key first, as Orca does;
    - hears_keys: the listener hears every key as it is told to key
      listeners, keeping none waiting;
    - traced: the program runs under strace (tracing.Trace, as trace),
      with fresh folders of its own;
    - env: the environment it starts from, instead of this process's;
    - language: the session's language variables (None: env's own);
    - size, window_manager, x_resources, xsettings: X11's screen, openbox,
      resources (xrdb) and desktop settings (XSETTINGS) from the start;
    - session_services: the services the session bus starts (the desktop
      portal, say) run on the session's display, as a desktop's session
      has them;
    - wayland_tools: (virtual keyboard program, shared memory preload) that
      a Wayland session needs, and a virtual pointer program where it
      clicks, (fake input keyboard program,) that Plasma's does
      (tests/wayland);
    - kde_config: Plasma's configuration folder (kdeglobals) for KWin and
      the program; kwin_display: the X display KWin shows its output on."""

    def __init__(self, program, session, input_method="none", reader="none", *, engine=None, listener_keys=False,
                 hears_keys=False, traced=False, env=None, language=RUSSIAN, size="1024x768x24", window_manager=False,
                 x_resources=None, xsettings=None, wayland_tools=None, voice_logged=False, session_services=False,
                 kde_config=None, kwin_display=None):
        assert session in SESSIONS and input_method in INPUT_METHODS and reader in READERS
        self._voice_logged = voice_logged
        if reader == "orca" and another_orca():
            raise OrcaElsewhere()
        self.session, _, scheme = session.partition("-")
        self.dark = scheme == "dark"
        self.input_method, self.reader = input_method, reader
        # When the machine is busy, Qt 6.8's frontends of ibus and fcitx5
        # reorder or lose keys that are in them together: fcitx5's in a plain
        # line edit too, and Qt's ibus frontend passes on a key whose answer
        # is in while an earlier key's answer waits. Through either, keys go
        # one at a time, each once the one before has landed; an engine that
        # composes lands them only with its commit.
        self.one_key_at_a_time = input_method != "none" and engine is None
        self.composing = engine is not None
        self.xvfb = self.recorder = self.keyboard = self.xsettings = self.sway = self.virtual_keyboard = None
        self.virtual_pointer = None
        self.kwin = self.fake_keyboard = self.gnome = self.remote_keyboard = self.wayland_log = None
        self.ime = self.listener = self.orca = self.app = self.trace = None
        self.compositor_output = ""
        self._folder = tempfile.mkdtemp()
        self._closing = []
        self.output = tempfile.TemporaryFile()
        # Wayland keys carry the times this driver gives them.
        self.clock = 1000
        base = dict(os.environ if env is None else env, **(language or {}), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_IM_MODULE"):
            base.pop(name, None)
        try:
            if traced:
                self.trace = Trace()
                self._closing.append(self.trace.close)
            self._start_around(base, engine, listener_keys, hears_keys)
            if session == "x11":
                program_env = self._start_x11(base, size, window_manager, x_resources, xsettings)
            elif self.session == "gnome":
                program_env = self._start_gnome(base)
            elif self.session == "plasma":
                program_env = self._start_plasma(base, wayland_tools, kde_config, kwin_display)
            else:
                program_env = self._start_wayland(base, wayland_tools)
            if session_services:
                tell_session_bus({name: program_env[name] for name in ("DISPLAY", "WAYLAND_DISPLAY")
                                  if name in program_env})
            if self.trace:
                self._start_program([*self.trace.wrapper, program], self.trace.env(program_env))
            else:
                self._start_program([program], program_env)
            if self.kwin:
                self.fake_keyboard = FakeKeyboard(self._fake_keyboard_program, self.kwin.program_env(base),
                                                  self.wayland_log)
                self._closing.append(self.fake_keyboard.close)
            if reader == "orca":
                self._start_orca(base)
        except BaseException:
            self.close()
            raise

    def _start_around(self, base, engine, listener_keys, hears_keys):
        """What runs before the program: its input method, and the listener."""
        self._engine = engine
        if self.input_method == "ibus" and self.session != "gnome":
            self.ime = IBus(self._folder)
        elif self.input_method == "fcitx5":
            self.ime = Fcitx(engine)
        if self.ime:
            self._closing.append(self.ime.close)
        if self.reader == "listener":
            self.listener = ScreenReaderListener(keys=listener_keys, hears_keys=hears_keys)
            self._closing.append(self.listener.close)

    def _start_x11(self, base, size, window_manager, x_resources, xsettings):
        self.xvfb = Xvfb(size)
        self._closing.append(self.xvfb.close)
        self.display = self.xvfb.name
        self.recorder = KeyRecorder(self.display)
        self._closing.append(self.recorder.close)
        self.keyboard = Keyboard(self.display)
        if x_resources:
            # What xrdb would set ("Xft.dpi:\t192\n"): Qt's xcb plugin
            # reads the DPI from here.
            self.keyboard.set_resources(x_resources)
        if xsettings is not None:
            self.xsettings = XSettings(self.display, xsettings)
            self._closing.append(self.xsettings.close)
        program_env = dict(base, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        if window_manager:
            manager = start(["openbox"], env=program_env, stderr=subprocess.DEVNULL)
            self._closing.append(lambda: (manager.kill(), manager.wait()))
            wait_for(self.keyboard.window_manager_running, 30, "the window manager")
        return program_env

    def _start_wayland(self, base, wayland_tools):
        keyboard_program, shm_preload, *pointer_program = wayland_tools
        self.sway = Sway(shm_preload)
        self._closing.append(lambda: setattr(self, "compositor_output", self.sway.close()))
        program_env = dict(base, WAYLAND_DISPLAY=self.sway.socket)
        # The keyboard comes first: until sway has one, the program has
        # none to bind, and sway drops the keys sent before it has.
        self.virtual_keyboard = VirtualKeyboard(keyboard_program, program_env)
        self._closing.append(self.virtual_keyboard.close)
        if pointer_program:
            # Before the program: one that comes later is taken by it at a
            # time nothing outside can see.
            self.virtual_pointer = VirtualPointer(pointer_program[0], program_env)
            self._closing.append(self.virtual_pointer.close)
        if "ASAN_OPTIONS" in program_env:
            # Qt 6.4's Wayland plugin leaves objects behind at exit, some
            # from a library already unloaded, which no suppression names.
            program_env["ASAN_OPTIONS"] += ":detect_leaks=0"
        return program_env

    def _start_plasma(self, base, wayland_tools, kde_config, kwin_display):
        (self._fake_keyboard_program,) = wayland_tools
        if self.dark:
            kde_config = kde_config or os.path.join(self._folder, "config")
            apply_colour_scheme(kde_config, "BreezeDark")
            # Without a GPU KWin takes no screenshots: its output is seen on
            # an X display instead, to tell the window is dark.
            kwin_display = kwin_display or self._own_x_display()
        self._kwin_display = kwin_display
        self.kwin = KWin(config=kde_config, x_display=kwin_display)
        self._closing.append(lambda: setattr(self, "compositor_output", self.kwin.close()))
        # libwayland logs every message the program receives: the key
        # events' times are KWin's, as the program got them.
        program_env = dict(self.kwin.program_env(base), WAYLAND_DEBUG="client")
        self.wayland_log = WaylandLog(self.output)
        if "ASAN_OPTIONS" in program_env:
            program_env["ASAN_OPTIONS"] += ":detect_leaks=0"
        return program_env

    def _start_gnome(self, base):
        self.gnome = GnomeShell()
        self._closing.append(lambda: setattr(self, "compositor_output", self.gnome.close()))
        if self.dark:
            # Settings' Appearance, Dark, as the user picked it before.
            self.gnome.set_setting("org.gnome.desktop.interface", "color-scheme", "prefer-dark")
        self.remote_keyboard = RemoteKeyboard(self.gnome)
        self._closing.append(self.remote_keyboard.close)
        # Natively on Wayland with Qt's defaults, as from GNOME's session;
        # libwayland logs each key as the compositor sent it, with its time.
        program_env = dict(base, **SESSION_VARIABLES, WAYLAND_DISPLAY=self.gnome.socket, WAYLAND_DEBUG="client")
        self.wayland_log = WaylandLog(self.output)
        if self.input_method == "ibus":
            address = wait_for(self.gnome.ibus_address, 60, "GNOME's ibus")
            self.ime = IBus(self._folder, address=address)
            self._closing.append(self.ime.close)
        if "ASAN_OPTIONS" in program_env:
            program_env["ASAN_OPTIONS"] += ":detect_leaks=0"
        return program_env

    def _shift_landed(self):
        before = len(self.wayland_log.presses())
        self.remote_keyboard.tap(RemoteKeyboard.SHIFT)
        try:
            return wait_for(lambda: len(self.wayland_log.presses()) > before, 1, "the Shift key in the program")
        except Timeout:
            return False

    def _start_program(self, command, program_env):
        if self.ime:
            program_env.update(self.ime.variables())
        self.env = program_env
        self.app = start(command, env=program_env, stdout=self.output, stderr=subprocess.STDOUT)
        self.a11y = Accessible(APP_NAME)
        wait_for(lambda: self.a11y.field(REFERENCE_CAPTION), 60, "the window")
        if self.keyboard:
            self.window = wait_for(lambda: self.keyboard.window_named(TITLE), 60, "the window to map")
            self.keyboard.focus(self.window)
        wait_for(lambda: self.focused(self.reference), 10, "the reference field's focus")
        if self.remote_keyboard:
            # Keys typed as the shell's overview closes go to it: a Shift,
            # which types nothing, until one reaches the program.
            wait_for(self._shift_landed, 30, "a key to reach the program")
        if self.ime:
            # The toolkit's side of an input method connects at its own pace.
            wait_for(self.ime.focused, 30, "the input method to have the field")
        if self.dark:
            # The desktop's answer may come after the window is shown.
            try:
                wait_for(lambda: (colour := self._window_colour()) and luminance(colour) < 0.2, 10,
                         "the window to be dark")
            except Timeout:
                raise AssertionError(f"the scheme is dark, the window's colour {self._window_colour()}") from None

    def _window_colour(self):
        """The commonest colour the window is drawn in, its own: in the
        shell's screenshot of it on GNOME; on Plasma, in KWin's output less
        its empty desktop, the colour of its corner."""
        if self.gnome:
            # GNOME's own picture library, there with the shell.
            gi.require_version("GdkPixbuf", "2.0")
            from gi.repository import GdkPixbuf
            path = os.path.join(self._folder, "window.png")
            self.gnome.screenshot_window(path)
            picture = GdkPixbuf.Pixbuf.new_from_file(path)
            data, stride, step = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
            width, height = picture.get_width(), picture.get_height()
            # Every other pixel of every other row, opaque: not the shadow.
            rgb = [tuple(data[at:at + 3]) for y in range(0, height, 2)
                   for at in range(y * stride, y * stride + width * step, 2 * step) if step == 3 or data[at + 3] == 255]
        else:
            connection = display.Display(self._kwin_display)
            try:
                root = connection.screen().root
                size = root.get_geometry()
                data = root.get_image(0, 0, size.width, size.height, X.ZPixmap, 0xFFFFFFFF).data
            finally:
                connection.close()
            rgb = [(data[at + 2], data[at + 1], data[at]) for at in range(0, len(data), 8)]
            rgb = [colour for colour in rgb if colour != rgb[0]]
        return collections.Counter(rgb).most_common(1)[0][0] if rgb else None

    def _start_orca(self, base):
        # Orca 43 reads its modifier keys' map from an X display, which
        # GNOME and Plasma give it on Wayland too, in Xwayland.
        self._base = base
        display = self.display if self.xvfb else self._own_x_display()
        self.orca = Orca(display, dict(base), voice_logged=self._voice_logged)
        self._closing.append(self.orca.close)
        self.orca.wait_to_say("the window's title", lambda s: TITLE_SAID in s, timeout=120)
        self.orca.wait_listening()

    def restart_orca(self):
        """Orca killed, and started again, as a user does."""
        self.orca.close()
        self._closing.remove(self.orca.close)
        self._start_orca(self._base)

    def restart_input_method(self):
        """fcitx5 killed, and started again with the engine it had."""
        self.ime.close()
        self._closing.remove(self.ime.close)
        self.ime = Fcitx(self._engine)
        self._closing.append(self.ime.close)

    def _own_x_display(self):
        xvfb = Xvfb()
        self._closing.append(xvfb.close)
        return xvfb.name

    # Keys.

    def type(self, text, gaps, landing=True):
        """Types text, gaps[i] ms before key i; the window system's times of
        its key presses. Where keys go one at a time, each waits for the one
        before to land, unless landing is False: then they go at once, as
        into an input method that holds them (input_method_stopped)."""
        if self.one_key_at_a_time and landing:
            times = []
            for char, gap in zip(text, gaps):
                before = self._typed_state()
                times += self._type(char, [gap])
                wait_for(lambda: self._typed_state() != before, 30, f"the key {char!r} to land")
            return times
        return self._type(text, gaps)

    def closing(self, close):
        """Has close() called as the desktop closes."""
        self._closing.append(close)

    def hold(self, char):
        """Holds the key of char down until let_go(): the window system, or
        Qt on Wayland, repeats it."""
        if self.keyboard:
            self.keyboard.hold(char)
        elif self.remote_keyboard:
            self.remote_keyboard.key(RemoteKeyboard.CODES[char], True)
        else:
            self.clock += 20
            self.virtual_keyboard.hold_key(char, self.clock)

    def let_go(self, char):
        if self.remote_keyboard:
            self.remote_keyboard.key(RemoteKeyboard.CODES[char], False)
        elif self.keyboard:
            self.keyboard.let_go(char)
            # The server's repeats are presses of their own in its record:
            # the presses sent from here on pair with what follows a marker.
            self.keyboard.chord("Shift_L")
            shift = self.keyboard.keycode_of("Shift_L")
            wait_for(lambda: self.recorder.count() and self.recorder.presses(self.recorder.count() - 1)[0][0] == shift,
                     10, "the end of the held key's repeats in the server's record")
            self.keyboard.presses_sent = self.recorder.count()
        else:
            self.clock += 20
            self.virtual_keyboard.let_go_key(char, self.clock)

    def _typed_state(self):
        """What a key typed changes: where the focus is, the fields'
        lengths, and whether the reference has a selection (typed over, it
        may keep its length)."""
        reference = self.reference
        text = reference.queryText()
        return self.focused(reference), text.characterCount, text.getNSelections(), self.training_length()

    def _type(self, text, gaps):
        if self.fake_keyboard:
            return self.fake_keyboard.type(text, gaps)
        if self.keyboard:
            first = self.keyboard.presses_sent
            self.keyboard.type(text, gaps)
            return [time for _, time in self.server_presses(first, len(text))]
        if self.remote_keyboard:
            # The keys typed before have landed (every caller waits on what
            # they do), so the presses from here on are these.
            first = len(self.wayland_log.presses())
            self.remote_keyboard.type(text, gaps)
            if self.composing:
                # An engine that composes takes the keys: the program gets
                # its text, not the keys, and there is no key time to give.
                return [None] * len(text)
            return self._presses_from(first, [RemoteKeyboard.CODES[char] for char in text])
        times = []
        for gap in gaps:
            self.clock += gap
            times.append(self.clock)
        self.virtual_keyboard.type(text, times)
        self.clock += 1
        return times

    def _presses_from(self, first, codes):
        """The times of the program's key presses first on, once they are
        the keys of codes."""
        def arrived():
            presses = self.wayland_log.presses(first)
            return presses if len(presses) >= len(codes) else None
        try:
            presses = wait_for(arrived, 60, "the keys in the program's Wayland log")
        except Timeout:
            seen = len(self.wayland_log.presses()) - first
            raise RuntimeError(f"the program received {seen} of {len(codes)} key presses") from None
        assert [key for _, _, key in presses[:len(codes)]] == codes, f"keys received {presses}, typed {codes}"
        return [stamp for _, stamp, _ in presses[:len(codes)]]

    def server_presses(self, first, count):
        """The X server's (keycode, time) of presses first .. first + count - 1."""
        try:
            wait_for(lambda: self.recorder.count() >= first + count, 60, "the recorder to catch up")
        except Timeout:
            seen = self.recorder.count() - first
            raise RuntimeError(f"the server recorded {seen} of {count} key presses") from None
        return self.recorder.presses(first, count)

    @contextlib.contextmanager
    def input_method_stopped(self):
        """The input method's process stopped (SIGSTOP) for the block, and
        continued (SIGCONT) after it, whatever the block does: the keys
        typed meanwhile wait in the toolkit's frontend for its answers."""
        self.ime.pause()
        try:
            yield
        finally:
            self.ime.resume()

    def use_layout(self, layout, *options):
        """Switches the keyboard to an XKB layout ("us(intl)") with the
        options given ("compose:ralt"): on GNOME, as its Settings does."""
        if self.keyboard:
            self.keyboard.use_layout(layout, *options)
            return
        assert self.gnome, "a layout is set on X11 and GNOME"
        keymaps = self.wayland_log.keymaps()
        # GNOME names "us(intl)" "us+intl".
        source = layout.rstrip(")").replace("(", "+")
        self.gnome.set_setting("org.gnome.desktop.input-sources", "xkb-options", str(list(options)))
        self.gnome.set_setting("org.gnome.desktop.input-sources", "sources", f"[('xkb', '{source}')]")
        wait_for(lambda: self.wayland_log.keymaps() > keymaps, 30, f"the program to get the layout {layout}")

    def press_keys(self, names, gaps):
        """Presses and releases keys by their keysyms' names ("dead_acute",
        "Multi_key"), gaps as in type(); their times, as the window system
        gave them."""
        if self.keyboard:
            first = self.keyboard.presses_sent
            self.keyboard.press([self.keyboard.keycode_of(name) for name in names], gaps)
            return [time for _, time in self.server_presses(first, len(names))]
        first = len(self.wayland_log.presses())
        codes = [RemoteKeyboard.KEYSYMS.get(name, RemoteKeyboard.CODES.get(name)) for name in names]
        self.remote_keyboard.press(codes, gaps)
        return self._presses_from(first, codes)

    def use_engine(self, name):
        """Has the input method compose with the engine named from now on:
        on GNOME, as its Settings adds an input source, chosen with
        Super+Space."""
        if self.gnome:
            self.gnome.set_setting("org.gnome.desktop.input-sources", "sources",
                                   f"[('xkb', 'us'), ('ibus', '{name}')]")
            # The shell learns of the new source at its pace: until it has,
            # Super+Space has nothing to switch to.
            wait_for(lambda: self._switched_to(name), 30, f"GNOME's input source {name}")
        else:
            self.ime.use_engine(name)
            if self.input_method == "ibus":
                # It asks for the text around the cursor as soon as it runs.
                wait_for(self.ime.surrounding_texts, 60, "the engine to ask for the surrounding text")
        self.one_key_at_a_time = False
        self.composing = True

    def _switched_to(self, engine):
        self.remote_keyboard.chord(RemoteKeyboard.SUPER, RemoteKeyboard.CODES[" "])
        try:
            return wait_for(lambda: self.ime.engine() == engine, 2, "the switch")
        except Timeout:
            return False

    def back_tab(self):
        if self.keyboard:
            self.keyboard.chord("Shift_L", "Tab")
        elif self.remote_keyboard:
            self.remote_keyboard.chord(RemoteKeyboard.SHIFT, RemoteKeyboard.CODES["\t"])
        elif self.fake_keyboard:
            self.fake_keyboard.chord(VirtualKeyboard.CODES["\t"], shifted=True)
        else:
            self.virtual_keyboard.hold(VirtualKeyboard.SHIFT)
            self.type("\t", [100])
            self.virtual_keyboard.hold(0)

    def select_to_end(self):
        """Home, then Shift+End: whatever the layout, no letter needed."""
        if self.keyboard:
            self.keyboard.chord("Home")
            self.keyboard.chord("Shift_L", "End")
        elif self.remote_keyboard:
            self.remote_keyboard.tap(RemoteKeyboard.HOME)
            self.remote_keyboard.chord(RemoteKeyboard.SHIFT, RemoteKeyboard.END)
        elif self.fake_keyboard:
            self.fake_keyboard.chord(VirtualKeyboard.HOME)
            self.fake_keyboard.chord(VirtualKeyboard.END, shifted=True)
        else:
            for code, modifiers in ((VirtualKeyboard.HOME, 0), (VirtualKeyboard.END, VirtualKeyboard.SHIFT)):
                self.virtual_keyboard.hold(modifiers)
                self.virtual_keyboard.key(code, self.clock)
                self.clock += 2
            self.virtual_keyboard.hold(0)

    # Reading.

    def focused(self, node):
        return node.getState().contains(pyatspi.STATE_FOCUSED)

    def field(self, caption):
        return self.a11y.field(caption)

    @property
    def reference(self):
        return self.field(REFERENCE_CAPTION)

    @property
    def training(self):
        # Asked each time: masking makes the field a new accessible object.
        return self.field(TRAINING_CAPTION)

    def entries(self):
        """The list's rows as shown ("0:616"); their names say them in words."""
        return [listed_time(node.name) for node in self.a11y.by_role(pyatspi.ROLE_LIST_ITEM)]

    def training_length(self):
        """Characters in the training field, shown or masked."""
        return self.training.queryText().characterCount

    def masked(self):
        return self.training.getRole() == pyatspi.ROLE_PASSWORD_TEXT

    # Doing.

    def set_reference(self, text, keys=None):
        """Types text over the reference (X11: by the keysyms named in keys,
        if given) and Tabs on to the training field, and reads the reference
        back. Masked, it gives no text: it is shown for the reading, with no
        focus moved, and masked again."""
        if not self.focused(self.reference):
            self.back_tab()
            wait_for(lambda: self.focused(self.reference), 10, "Shift+Tab to the reference")
        if self.reference.queryText().characterCount:
            self.select_to_end()
        if keys is None:
            self.type(text, [0] * len(text))
        else:
            self.press_keys(keys, [0] * len(keys))
        self.type("\t", [0])
        wait_for(lambda: self.focused(self.training), 10, "Tab to the training field")
        if self.reference.getRole() == pyatspi.ROLE_PASSWORD_TEXT:
            # Its length would not tell "xék" from "xek".
            self.mask(False)
            actual = Accessible.text_of(self.reference)
            said = len(self.orca.spoken()) if self.orca else 0
            self.mask(True)
            if self.orca:
                # Keys typed before Orca has the field for a password field
                # again are echoed as for any other.
                self.orca.wait_to_say("the field as a password field again",
                                      lambda s: s.startswith(TRAINING_CAPTION) and "пароль" in s, said)
        else:
            actual = Accessible.text_of(self.reference)
        assert actual == text, f"typed {text!r} into the reference, it holds {actual!r}"

    def mask(self, masked=True):
        """Ticks or clears the mask's check box through AT-SPI, with no focus
        moved, and waits until the training field is a password field or
        not."""
        if self.masked() != masked:
            self.a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0].queryAction().doAction(0)
        wait_for(lambda: self.masked() == masked, 10, "the fields masked" if masked else "the fields shown")

    def display_socket(self):
        if self.xvfb:
            return f"/tmp/.X11-unix/X{self.display.lstrip(':')}"
        return (self.gnome or self.sway or self.kwin).socket

    def bus_sockets(self):
        """The buses the program is given: the session bus, the accessibility
        bus, and an input method's own."""
        buses = [self.env.get("DBUS_SESSION_BUS_ADDRESS"), a11y_bus_address()]
        if self.input_method == "ibus":
            buses.append(self.ime.address)
        return {bus_path(bus) for bus in buses}

    def input_method_folders(self):
        """The empty folders an input method's Qt frontend makes in the
        program: fcitx5's, on Qt 6.8, one to watch for fcitx 4's bus address
        (config/fcitx/dbus)."""
        return ("config/fcitx", "config/fcitx/dbus") if self.input_method == "fcitx5" else ()

    def exit(self):
        """Presses the exit button, unless the program has ended that way;
        it must end, and end well."""
        if self.app.poll() is None:
            assert self.a11y.press("Выход"), "no exit button"
        status = self.app.wait(timeout=30)
        assert status == 0, f"exit status {status}"

    def close(self):
        """Ends everything it started, the program first; what the program
        printed."""
        if self.app:
            if self.app.poll() is None:
                self.app.kill()
            self.app.wait()
        for close in reversed(self._closing):
            close()
        self._closing = []
        shutil.rmtree(self._folder, ignore_errors=True)
        self.output.seek(0)
        output = self.output.read().decode("utf-8", "replace")
        return without_wayland_log(output) if self.wayland_log else output

    def __enter__(self):
        return self

    def close_and_report(self):
        """close(), printing what the program printed, if anything: a line
        repeated in a run once, with its count, so that a log cut short
        still shows what failed after it."""
        output = self.close()
        if output.strip():
            runs = ((line, sum(1 for _ in run)) for line, run in itertools.groupby(output.splitlines()))
            print("program output:\n" + "\n".join(line if count == 1 else f"{line} (×{count})" for line, count in runs))

    def __exit__(self, *_):
        self.close_and_report()

    def name(self):
        scheme = " in its dark scheme" if self.dark else ""
        return f"{self.session}{scheme}, input method {self.input_method}, screen reader {self.reader}"
