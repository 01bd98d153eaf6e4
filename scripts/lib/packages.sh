# Runs a command as root: directly when we are, otherwise through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Installs the Debian packages named in the arguments that are not installed
# yet. With everything present it touches neither the network nor apt.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Generates a locale (ru_RU.UTF-8, say) unless it is there already, as it is
# on every machine of a user who speaks its language.
ensure_locale() {
    local name=$1
    locale -a 2>/dev/null | grep -qix "${name/UTF-8/utf8}" && return 0
    echo "Generating the locale $name"
    as_root localedef -i "${name%%.*}" -c -f UTF-8 -A /usr/share/locale/locale.alias "$name"
}

# What building the program needs: make for CMake's default generator, as
# a packager's plain cmake uses it, Ninja for the presets. Qt's private
# headers declare the accessibility bridge that a bus which came back is
# joined with (ui/AccessibilityBusWatcher.h).
BUILD_PACKAGES=(
    cmake make ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libxcb-xkb-dev libwayland-dev libxkbcommon-dev
)

# What the unit tests need beyond building, on the offscreen platform: the
# layout's font and DejaVu Sans, the one a minimal desktop has in its
# place, which they lay the window out in, Qt's Russian texts, which
# they find the program loads, and a message bus that stands for ibus's.
UNIT_TEST_PACKAGES=(fonts-liberation2 fonts-dejavu-core qt6-translations-l10n dbus-daemon)

# What making the Debian package needs beyond building: CPack finds the
# libraries' packages with dpkg-shlibdeps, and the binaries with file.
PACKAGE_PACKAGES=(dpkg-dev file)

# What running it needs: the X11 and Wayland platform plugins, Qt's own
# Russian texts and the font the window is laid out for.
RUN_PACKAGES=(
    qt6-qpa-plugins qt6-wayland libqt6widgets6 qt6-translations-l10n fonts-liberation2
)

# What the tests need beyond that: a Russian locale's sources, a virtual
# display, real key events and their server timestamps, the X clipboard,
# the font a minimal desktop has in place of the layout's, the
# accessibility bus to read the window by, an input method daemon with an
# engine that asks for the surrounding text, fcitx5 with its Qt frontend and
# its pinyin engine, Qt's GTK platform theme as GNOME users have it, GNOME's
# settings (dconf, gsettings) and the desktop portal with GNOME's backends
# that tell programs its colour scheme, Orca speaking through espeak-ng into libao's null
# device (and espeak-ng itself, to tell what it makes of what Orca sent), a headless Wayland compositor and what builds a virtual keyboard
# for it, the validators of the launcher, the metadata and the package, and
# clang with libFuzzer.
FUZZ_PACKAGES=(clang libclang-rt-dev)
TEST_PACKAGES=(
    locales xvfb xauth x11-utils x11-xkb-utils python3-xlib xclip fonts-dejavu-core
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi strace
    ibus ibus-typing-booster fcitx5 fcitx5-frontend-qt6 fcitx5-pinyin qt6-gtk-platformtheme
    dconf-service dconf-gsettings-backend gsettings-desktop-schemas libglib2.0-bin
    xdg-desktop-portal xdg-desktop-portal-gnome xdg-desktop-portal-gtk
    orca speech-dispatcher speech-dispatcher-espeak-ng speech-dispatcher-audio-plugins espeak-ng
    sway wl-clipboard libwayland-dev libwayland-bin libxkbcommon-dev
    desktop-file-utils appstream lintian "${PACKAGE_PACKAGES[@]}"
    "${FUZZ_PACKAGES[@]}"
)
# GNOME on Wayland as Debian ships it: its shell, run headless, its portal
# and its picture library, which reads the shell's screenshots.
TEST_PACKAGES+=(gnome-shell xdg-desktop-portal-gnome gir1.2-gdkpixbuf-2.0)
# Plasma on Wayland as Debian 13 ships it: KWin, Plasma's platform theme and
# Breeze with its colour schemes, which Qt loads by itself there, and the
# description of KWin's fake input that the tests type through. (Debian
# 12's Plasma is built for Qt 5: its cells are not made, and the colour
# test's Plasma rows are skipped, saying why.)
if [ "$(. /etc/os-release && echo "${VERSION_ID%%.*}")" -ge 13 ] 2>/dev/null; then
    TEST_PACKAGES+=(kwin-wayland plasma-integration kde-style-breeze plasma-wayland-protocols)
fi
