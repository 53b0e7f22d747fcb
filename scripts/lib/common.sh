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
# through, and CJK, Devanagari and emoji fonts set a line taller than the fields' font. Names
# that every Debian release since 12 has.
TEST_PACKAGES=(fonts-urw-base35 libgtest-dev libbenchmark-dev clang libclang-rt-dev xdotool xclip
               dbus dbus-bin at-spi2-core python3 python3-pyatspi desktop-file-utils appstream
               appstream-compose librsvg2-common lintian devscripts libx11-dev libxtst-dev x11-xkb-utils
               clang-format shellcheck pyflakes3 weston orca adwaita-qt6 qt6-gtk-platformtheme
               ibus ibus-m17n ibus-hangul fcitx5 fcitx5-frontend-qt6 fcitx5-hangul fcitx5-anthy
               fonts-wqy-zenhei fonts-lohit-deva fonts-noto-color-emoji)
# KDE's style, which the window is tested under too: Debian builds it for Qt 6 from Debian 13
# on; Debian 12's package of that name is for Qt 5 alone.
grep -qx 'VERSION_ID="12"' /etc/os-release || TEST_PACKAGES+=(kde-style-breeze)
# What the benchmarks build beyond the program: Google Benchmark, and the timers' X libraries
# (XTest presses keys, DAMAGE reports where a window drew) and fontconfig, whose cost one times.
BENCH_PACKAGES=(libgtest-dev libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev libfontconfig-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given Debian packages that are missing; refreshes the
# package lists only when an install from the current lists fails.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    # Through env, as sudo passes on no variables of the caller: no package may stop to ask.
    local apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get)
    as_root "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}" ||
        { as_root "${apt_get[@]}" update &&
            as_root "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"; }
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
