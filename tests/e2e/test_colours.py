#!/usr/bin/env python3
"""The desktop's own colours, set dark and light the way each desktop's
own settings set them: one row of SETTINGS each. Measured in the window's
picture, the figures read at 4.5:1 or more against the window, and the
check box's box, the fields' and the list's outlines stand 3:1 or more from
it. Started dark; where the program follows the setting while it runs, the
window then follows it to light and back to dark; where it does not, it
is started again light. In each, the check box's box is drawn whole and
the Caps Lock warning is drawn, not only reported. Skipped (77) where the
desktop's pieces are not installed (Debian 12 has no Qt 6 Breeze).

Usage: test_colours.py PROGRAM QT_VERSION SETTING [FAKE_INPUT_KEYBOARD]
(the last for plasma-wayland)"""

import os
import sys
import tempfile

import gi
import pyatspi
from Xlib import X, display

from driver.gnome import GnomeSettings
from driver.plasma import apply_colour_scheme
from driver.reading import APP_NAME, CAPS_LOCK_WARNING, REFERENCE_CAPTION, TRAINING_CAPTION
from driver.waiting import Timeout, wait_for
from driver.settings import Desktop, luminance
from driver.x11 import Xvfb

SKIP = 77
CAPS_LOCK = 58
THEME_PLUGIN = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so"
PORTAL = "/usr/libexec/xdg-desktop-portal"
FIGURE_CAPTION = "Средняя скорость, символов в секунду"
QT_PLUGINS = "/usr/lib/x86_64-linux-gnu/qt6/plugins"
PLASMA_PLUGINS = (f"{QT_PLUGINS}/platformthemes/KDEPlasmaPlatformTheme6.so", f"{QT_PLUGINS}/styles/breeze6.so")
# What Plasma's session tells the programs it starts.
PLASMA_SESSION = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "6", "KDE_FULL_SESSION": "true"}


def contrast(a, b):
    first, second = luminance(a), luminance(b)
    return (max(first, second) + 0.05) / (min(first, second) + 0.05)


class Picture:
    """The window as the X server shows it; on KWin, as KWin shows it in
    its output's window; on GNOME, in the shell's own screenshot of it."""

    def __init__(self, trainer):
        self._step, self._rgb = 4, False
        if trainer.kwin:
            return self._from_kwin(trainer)
        if trainer.session == "gnome":
            return self._from_gnome(trainer)
        connection = display.Display(trainer.display)
        window = connection.create_resource_object("window", trainer.window)
        geometry = window.get_geometry()
        # Where the window stands on the screen.
        origin = window.translate_coords(connection.screen().root, 0, 0)
        self.x, self.y = -origin.x, -origin.y
        self.width, self.height = geometry.width, geometry.height
        self._data = window.get_image(0, 0, self.width, self.height, X.ZPixmap, 0xFFFFFFFF).data
        self._stride, self._left, self._top = self.width * 4, 0, 0
        connection.close()
        self.background = self.pixel(3, 3)

    def _from_kwin(self, trainer):
        connection = display.Display(trainer.kwin.x_display)
        root = connection.screen().root
        geometry = root.get_geometry()
        self._stride = geometry.width * 4
        taken = [None]

        def settled():
            # KWin shows a frame some time after the program drew it:
            # once two pictures running agree, it has shown the last.
            before, taken[0] = taken[0], root.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap,
                                                        0xFFFFFFFF).data
            return before == taken[0]
        wait_for(settled, 30, "KWin's picture to settle")
        self._data = taken[0]
        connection.close()
        # On Wayland the program knows only its window's own coordinates.
        self.x = self.y = 0
        box = trainer.a11y.by_role(pyatspi.ROLE_FRAME)[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self.width, self.height = box.width, box.height
        # The window with its decoration, on KWin's black desktop; the
        # decoration's border is as wide at the sides as at the bottom.
        def lit(i, j):
            offset = j * self._stride + i * 4
            return any(self._data[offset:offset + 3])
        columns = [i for i in range(geometry.width) if any(lit(i, j) for j in range(0, geometry.height, 2))]
        rows = [j for j in range(geometry.height) if lit(columns[len(columns) // 2], j)]
        border = (columns[-1] - columns[0] + 1 - self.width) // 2
        self._left, self._top = columns[0] + border, rows[-1] + 1 - border - self.height
        self.background = self.pixel(3, 3)

    def _from_gnome(self, trainer):
        # GNOME's own picture library, there with the shell.
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "window.png")
            trainer.gnome.screenshot_window(path)
            shot = GdkPixbuf.Pixbuf.new_from_file(path)
        self._data, self._stride = shot.get_pixels(), shot.get_rowstride()
        self._step, self._rgb = shot.get_n_channels(), True
        self.x = self.y = 0
        box = trainer.a11y.by_role(pyatspi.ROLE_FRAME)[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self.width, self.height = box.width, box.height
        # The window under the title bar Qt draws, in the shadow it draws
        # around both, as wide at the sides as at the bottom.
        border = (shot.get_width() - self.width) // 2
        self._left, self._top = border, shot.get_height() - border - self.height
        self.background = self.pixel(3, 3)

    def pixel(self, x, y):
        offset = (self._top + y) * self._stride + (self._left + x) * self._step
        colour = tuple(self._data[offset:offset + 3])
        return colour if self._rgb else colour[::-1]

    def edge(self, x, y, width, height):
        """The median contrast of the rectangle's outermost ring of pixels
        against the window: a rounded corner's faint pixels do not decide.
        Each point of the ring counts with the pixel inside it, if that one
        stands out more: Breeze draws a focused field's glow around its
        outline, which is the field's edge all the same."""
        def at(i, j, inward_x, inward_y):
            return max(contrast(self.pixel(i, j), self.background),
                       contrast(self.pixel(i + inward_x, j + inward_y), self.background))

        seen = [at(i, y, 0, 1) for i in range(x, x + width)] + [at(i, y + height - 1, 0, -1) for i in range(x, x + width)]
        seen += [at(x, j, 1, 0) for j in range(y + 1, y + height - 1)]
        seen += [at(x + width - 1, j, -1, 0) for j in range(y + 1, y + height - 1)]
        seen.sort()
        return seen[len(seen) // 2]

    def strongest(self, x, y, width, height):
        """The contrast of the rectangle's pixel farthest from the window:
        a bold figure's stem, drawn in the text's own colour."""
        return max(contrast(self.pixel(i, j), self.background)
                   for i in range(x, x + width) for j in range(y, y + height))

    def drawn_from_left(self, x, y, width, height):
        """The box around what is drawn from the left edge of the rectangle
        up to the first column of bare window: a check box's box, before its
        caption."""
        def drawn(i, j):
            return contrast(self.pixel(i, j), self.background) > 1.05

        columns = []
        for i in range(x, x + width):
            if any(drawn(i, j) for j in range(y, y + height)):
                columns.append(i)
            elif columns:
                break
        rows = [j for j in range(y, y + height) if any(drawn(i, j) for i in columns)]
        return columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1


def extents(node, picture):
    """Where node is drawn in the picture. (Qt 6.4 gets the window's own
    coordinates wrong: the screen's it gets right.)"""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x - picture.x, box.y - picture.y, box.width, box.height


def looks_dark(trainer):
    return luminance(Picture(trainer).background) < 0.2


def measure(trainer, theme, dark):
    """Fails unless the window is dark as asked and every figure and edge
    stands out enough; prints them."""
    a11y = trainer.a11y
    picture = Picture(trainer)
    assert (luminance(picture.background) < 0.2) == dark, f"{theme}: the window's colour is {picture.background}"
    labels = {node.name: node for node in a11y.by_role(pyatspi.ROLE_LABEL)}
    figures = {"the caption": labels[FIGURE_CAPTION], "the time": a11y.time_label(),
               "the average": a11y.average_label()}
    box = a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
    edges = {"the check box": picture.drawn_from_left(*extents(box, picture)),
             "the reference": extents(a11y.field(REFERENCE_CAPTION), picture),
             "the training field": extents(a11y.field(TRAINING_CAPTION), picture),
             "the list": extents(a11y.by_role(pyatspi.ROLE_LIST)[0], picture)}
    seen = {name: picture.strongest(*extents(node, picture)) for name, node in figures.items()}
    low = {name: ratio for name, ratio in seen.items() if ratio < 4.5}
    edge_seen = {name: picture.edge(*rect) for name, rect in edges.items()}
    low.update({name: ratio for name, ratio in edge_seen.items() if ratio < 3})
    print(f"colours, {theme}: window {'#%02x%02x%02x' % picture.background}; "
          + ", ".join(f"{name} {ratio:.2f}:1" for name, ratio in {**seen, **edge_seen}.items()))
    assert not low, f"{theme}: too faint against the window: {low}"


def loaded(trainer, library):
    with open(f"/proc/{trainer.app.pid}/maps", encoding="utf-8") as maps:
        return any(line.rstrip().endswith(library) for line in maps)


def check_box_whole(trainer, row):
    """Fails unless the check box's box is drawn whole, as square as Breeze
    draws it: its row in the layout is shorter than Breeze's box."""
    picture = Picture(trainer)
    box = trainer.a11y.by_role(pyatspi.ROLE_CHECK_BOX)[0]
    _, _, width, height = picture.drawn_from_left(*extents(box, picture))
    assert abs(width - height) <= 1, f"{row}: the check box's box is cut to {width} x {height} pixels"


def caps_lock(trainer):
    if trainer.remote_keyboard:
        trainer.remote_keyboard.tap(CAPS_LOCK)
    elif trainer.fake_keyboard:
        trainer.fake_keyboard.chord(CAPS_LOCK)
    else:
        trainer.keyboard.chord("Caps_Lock")


def caps_lock_warning_drawn(trainer, row):
    """Fails unless the Caps Lock warning, once reported showing, is drawn:
    Breeze's icon theme names an SVG, which Qt draws only with its SVG
    plugin."""
    a11y = trainer.a11y
    caps_lock(trainer)
    wait_for(lambda: a11y.caps_lock_warned() == [TRAINING_CAPTION], 10, "the Caps Lock warning")
    field = a11y.field(TRAINING_CAPTION)
    icon = next(child for child in (field.getChildAtIndex(i) for i in range(field.childCount))
                if child is not None and child.name == CAPS_LOCK_WARNING)
    seen = []

    def drawn():
        picture = Picture(trainer)
        # The middle of its button, away from the field's own outline.
        x, y, width, height = extents(icon, picture)
        seen.append(picture.strongest(x + width // 4, y + height // 4, width // 2, height // 2))
        return seen[-1] >= 3

    try:
        wait_for(drawn, 10, "the Caps Lock warning drawn")
    except Timeout:
        raise AssertionError(f"{row}: the Caps Lock warning shows, drawn at most {max(seen):.2f}:1") from None
    print(f"colours, {row}: the Caps Lock warning {seen[-1]:.2f}:1")
    caps_lock(trainer)
    wait_for(lambda: a11y.caps_lock_warned() == [], 10, "the Caps Lock warning gone")


class GtkTheme:
    """GNOME's legacy way: the GTK theme Adwaita-dark, through Qt's GTK
    platform theme, which follows it while a program runs from Qt 6.5 on."""

    needs = (THEME_PLUGIN,)
    DARK, LIGHT = "Adwaita-dark", "Adwaita"

    def __init__(self, qt_version, *tools):
        self.live = qt_version >= (6, 5)

    def desktop(self, program, dark):
        env = dict(os.environ, QT_QPA_PLATFORMTHEME="gtk3")
        # The theme is the desktop's setting, which GTK_THEME would override.
        env.pop("GTK_THEME", None)
        return Desktop(program, "x11", env=env, xsettings={"Net/ThemeName": self.name(dark)})

    def set(self, trainer, dark):
        trainer.xsettings.set({"Net/ThemeName": self.name(dark)})

    def name(self, dark):
        return self.DARK if dark else self.LIGHT


class GnomeColourScheme:
    """GNOME's Appearance, Dark or Default: its color-scheme key, told to
    programs by the desktop portal and its GNOME backends, with the GTK
    theme left Adwaita. A GNOME session on X11, as its own settings set it:
    Qt picks its platform theme from XDG_CURRENT_DESKTOP."""

    needs = (THEME_PLUGIN, PORTAL)
    live = True

    def __init__(self, qt_version, *tools):
        pass

    def desktop(self, program, dark):
        settings = GnomeSettings()
        try:
            self.set(None, dark, settings)
            env = dict(os.environ, **settings.variables)
            for name in ("GTK_THEME", "QT_QPA_PLATFORMTHEME"):
                env.pop(name, None)
            desktop = Desktop(program, "x11", env=env, session_services=True)
        except BaseException:
            settings.close()
            raise
        desktop.gnome = settings
        desktop.closing(settings.close)
        return desktop

    def set(self, trainer, dark, settings=None):
        (settings or trainer.gnome).set("org.gnome.desktop.interface", "color-scheme",
                                        "prefer-dark" if dark else "default")

    def name(self, dark):
        return "GNOME's color-scheme " + ("prefer-dark" if dark else "default")


class PlasmaColourScheme:
    """Plasma's Colours, Breeze Light or Breeze Dark, applied as its
    settings apply them, under its platform theme and Breeze style, which
    Qt loads by itself in a Plasma session. Measured as each starts."""

    needs = PLASMA_PLUGINS
    live = False

    def __init__(self, qt_version, *tools):
        pass

    def desktop(self, program, dark):
        home = tempfile.TemporaryDirectory()
        try:
            config = os.path.join(home.name, ".config")
            apply_colour_scheme(config, self.scheme(dark))
            env = dict(os.environ, **PLASMA_SESSION, HOME=home.name, XDG_CONFIG_HOME=config)
            for name in ("QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE"):
                env.pop(name, None)
            desktop = self.start(program, env, config)
        except BaseException:
            home.cleanup()
            raise
        desktop.closing(home.cleanup)
        # It measures nothing unless Plasma's own plugins draw.
        for plugin in PLASMA_PLUGINS:
            assert loaded(desktop, plugin), f"{self.name(dark)}: {plugin} is not loaded"
        return desktop

    def start(self, program, env, config):
        return Desktop(program, "x11", env=env)

    def scheme(self, dark):
        return "BreezeDark" if dark else "BreezeLight"

    def name(self, dark):
        return "Plasma's " + self.scheme(dark)


class PlasmaOnKWin(PlasmaColourScheme):
    """The same, natively in Plasma's Wayland session, where its users run
    the program: measured as KWin shows the window."""

    needs = PLASMA_PLUGINS + ("/usr/bin/kwin_wayland",)

    def __init__(self, qt_version, fake_keyboard=None):
        self._fake_keyboard = fake_keyboard

    def start(self, program, env, config):
        xvfb = Xvfb()
        try:
            desktop = Desktop(program, "plasma", env=env, wayland_tools=(self._fake_keyboard,), kde_config=config,
                              kwin_display=xvfb.name)
        except BaseException:
            xvfb.close()
            raise
        desktop.closing(xvfb.close)
        return desktop

    def name(self, dark):
        return super().name(dark) + " on KWin"


class GnomeOnWayland:
    """GNOME's Appearance natively in its Wayland session, where its users
    run the program: its color-scheme key in the shell's own settings,
    measured in the shell's own screenshot of the window."""

    needs = ("/usr/bin/gnome-shell", PORTAL)
    live = True

    def __init__(self, qt_version, *tools):
        pass

    def desktop(self, program, dark):
        env = dict(os.environ)
        for name in ("GTK_THEME", "QT_QPA_PLATFORMTHEME"):
            env.pop(name, None)
        return Desktop(program, "gnome-dark" if dark else "gnome", env=env)

    def set(self, trainer, dark):
        trainer.gnome.set_setting("org.gnome.desktop.interface", "color-scheme", "prefer-dark" if dark else "default")

    def name(self, dark):
        return GnomeColourScheme.name(self, dark) + " on GNOME's Wayland"


SETTINGS = {"gtk-theme": GtkTheme, "gnome-color-scheme": GnomeColourScheme, "plasma": PlasmaColourScheme,
            "plasma-wayland": PlasmaOnKWin, "gnome-wayland": GnomeOnWayland}


def main(program, qt_version, setting_name, *tools):
    setting = SETTINGS[setting_name](tuple(int(part) for part in qt_version.split(".")[:2]), *tools)
    missing = [path for path in setting.needs if not os.path.exists(path)]
    if missing:
        print(f"skipped: not installed: {', '.join(missing)}")
        return SKIP
    with setting.desktop(program, True) as trainer:
        desktop = pyatspi.Registry.getDesktop(0)
        listed = [app for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
                  if app is not None and app.name == APP_NAME]
        assert len(listed) == 1, f"the program is listed {len(listed)} times (GTK's bridge lists it too)"
        attempt(trainer)
        # The desktop's answer may come after the window is shown.
        wait_for(lambda: looks_dark(trainer), 10, f"the window to be dark for {setting.name(True)}")
        measure_all(trainer, setting.name(True), True)
        if setting.live:
            for dark in (False, True):
                setting.set(trainer, dark)
                wait_for(lambda: looks_dark(trainer) == dark, 10, f"the window to follow {setting.name(dark)}")
                measure(trainer, setting.name(dark), dark)
            return 0
    print(f"colours: Qt {qt_version} does not follow {setting_name} while a program runs: started again")
    with setting.desktop(program, False) as trainer:
        attempt(trainer)
        measure_all(trainer, setting.name(False), False)
    return 0


def attempt(trainer):
    trainer.set_reference("qwerty")
    trainer.type("qwerty", [0, 40, 40, 40, 40, 40])
    wait_for(lambda: len(trainer.entries()) == 1, 10, "the attempt listed")

    # KWin shows the window as the program drew it a moment before: once
    # the attempt's time shows at all, what it drew for the attempt does.
    def time_shown():
        picture = Picture(trainer)
        return picture.strongest(*extents(trainer.a11y.time_label(), picture)) > 1.05
    wait_for(time_shown, 10, "the attempt's time drawn")


def measure_all(trainer, name, dark):
    measure(trainer, name, dark)
    check_box_whole(trainer, name)
    caps_lock_warning_drawn(trainer, name)

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
