# SPDX-License-Identifier: MIT
# Shared by the project's scripts: installing what is missing and building.
# shellcheck shell=bash
# The package lists are used by the scripts that source this file.
# shellcheck disable=SC2034

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Packages the program needs to build and run; dpkg-dev gives Debian's build flags and
# the package's library dependencies, librsvg2-bin renders the icons. The fonts are the
# package's: Arial's metric twin for the window, a sans font for the desktop's text.
BUILD_PACKAGES=(cmake g++ make pkgconf qt6-base-dev qt6-base-dev-tools libxcb1-dev libfontconfig-dev
                fonts-liberation fonts-dejavu-core dpkg-dev librsvg2-bin qt6-wayland qt6-translations-l10n)
# What is needed to show the window where there is no display.
VIRTUAL_DISPLAY_PACKAGES=(xvfb openbox x11-utils xdotool imagemagick dbus)
# What the tests need beyond that; the URW fonts (which imagemagick brings too) make the font
# setups that the tests run under, librsvg2-common lets appstreamcli compose read the SVG
# icon (Debian 13's appstream only recommends it), GNOME's Qt style with the GTK platform theme
# make a desktop that the window is tested under, ibus with m17n's and hangul's engines and fcitx5
# with its Qt 6 module, hangul and anthy are the input methods that the fields are typed
# through (nss_wrapper gives fcitx5's anthy, which reads its home from the user database, the
# test's folder), and CJK, Devanagari and emoji fonts set a line taller than the fields' font;
# python-xlib records where windows show, and xrandr makes two monitors of one screen; GNOME's
# mutter (on X11 and as a Wayland compositor, with XWayland) and Xfce's xfwm4 are the desktops'
# window managers the window is tested under. Names that every Debian release since 12 has.
TEST_PACKAGES=(fonts-urw-base35 libgtest-dev libbenchmark-dev clang libclang-rt-dev xdotool xclip
               dbus dbus-bin at-spi2-core python3 python3-pyatspi desktop-file-utils appstream
               appstream-compose librsvg2-common lintian devscripts libx11-dev libxtst-dev x11-xkb-utils
               clang-format shellcheck pyflakes3 weston orca adwaita-qt6 qt6-gtk-platformtheme
               ibus ibus-m17n ibus-hangul fcitx5 fcitx5-frontend-qt6 fcitx5-hangul fcitx5-anthy
               fonts-wqy-zenhei fonts-lohit-deva fonts-noto-color-emoji libnss-wrapper python3-xlib
               x11-xserver-utils mutter xwayland xfwm4)
# KDE's style, which the window is tested under too: Debian builds it for Qt 6 from Debian 13
# on; Debian 12's package of that name is for Qt 5 alone.
grep -qx 'VERSION_ID="12"' /etc/os-release || TEST_PACKAGES+=(kde-style-breeze)
# What the benchmarks build beyond the program: Google Benchmark, and the timers' X libraries
# (XTest presses keys, DAMAGE reports where a window drew) and fontconfig, whose cost one times.
BENCH_PACKAGES=(libgtest-dev libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev libfontconfig-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# How long the scripts wait for another package manager to let go of apt's locks: a software
# centre or unattended-upgrades often holds them in a new system's first minutes.
APT_LOCK_WAIT=300

# apt_get ARGUMENTS...: apt-get as root, asking nothing. It waits for dpkg's lock as apt itself
# does, saying so once, and for the package lists' lock, for which apt-get update does not wait.
# Fails with status 2 where a lock was still held at the end, 1 for any other failure.
apt_get() {
    local log deadline=$((SECONDS + APT_LOCK_WAIT)) minutes=$((APT_LOCK_WAIT / 60)) waited=""
    log=$(mktemp)
    while :; do
        # Through env, as sudo passes on no variables of the caller: no package may stop to ask.
        if as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" \
            "$@" 2>&1 | tee "$log" | awk -v minutes="$minutes" '
                # Off a terminal apt repeats this every second.
                /^Waiting for cache lock/ {
                    if (!said++) print "Another package manager holds dpkg'"'"'s lock: waiting up to " minutes " minutes for it."
                    next
                }
                { print; fflush() }'; then
            rm -f "$log"
            return 0
        fi
        if ! grep -q '^E: Could not get lock /var/lib/apt/lists/lock' "$log" || [ "$SECONDS" -ge "$deadline" ]; then
            break
        fi
        [ -n "$waited" ] ||
            echo "Another package manager holds the package lists' lock: waiting up to $minutes minutes for it."
        waited=1
        sleep 5
    done
    if grep -q 'Could not get lock' "$log"; then
        rm -f "$log"
        echo "Gave up after $minutes minutes: another package manager still holds apt's lock." \
            "Run $0 again once it is done." >&2
        return 2
    fi
    rm -f "$log"
    return 1
}

# Installs those of the given Debian packages that are missing; refreshes the
# package lists only when an install from the current lists fails.
ensure_packages() {
    local missing=() pkg status=0
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    apt_get install -y --no-install-recommends "${missing[@]}" || status=$?
    # A lock still held is no stale list: refreshing them would only wait again.
    if [ "$status" -eq 0 ] || [ "$status" -eq 2 ]; then
        return "$status"
    fi
    apt_get update && apt_get install -y --no-install-recommends "${missing[@]}"
}

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every tenth of a second until
# it succeeds; after SECONDS, says that WHAT never came, and fails.
wait_for() {
    local deadline=$((SECONDS + $1)) what=$2
    shift 2
    until "$@" >/dev/null 2>&1; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "Gave up waiting for $what." >&2
            return 1
        fi
        sleep 0.1
    done
}

# build PRESET: configures the preset's build folder (CMakePresets.json), then builds everything
# in it, with as many jobs as there are cores or as CMAKE_BUILD_PARALLEL_LEVEL says. The presets
# hold every flag of the build, Debian's hardening included.
build() {
    local preset=$1
    (cd "$ROOT" && cmake --preset "$preset" >/dev/null &&
        cmake --build --preset "$preset" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}")
}
