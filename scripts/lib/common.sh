# SPDX-License-Identifier: MIT
# Shared by the project's scripts: installing what is missing and building.
# shellcheck shell=bash
# The package lists are used by the scripts that source this file.
# shellcheck disable=SC2034

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Packages the program needs to build and run; dpkg-dev gives Debian's build flags and
# the package's library dependencies, librsvg2-bin renders the icons.
BUILD_PACKAGES=(cmake g++ make qt6-base-dev qt6-base-dev-tools libxcb1-dev fonts-liberation
                dpkg-dev librsvg2-bin qt6-wayland qt6-translations-l10n)
# What is needed to show the window where there is no display.
VIRTUAL_DISPLAY_PACKAGES=(xvfb openbox x11-utils xdotool imagemagick dbus)
# What the tests need beyond that.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev xdotool xclip
               dbus dbus-bin at-spi2-core python3 python3-pyatspi desktop-file-utils appstream
               appstream-compose lintian devscripts libx11-dev libxtst-dev x11-xkb-utils
               clang-format shellcheck weston orca)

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
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get install -y --no-install-recommends "${missing[@]}" ||
        { as_root apt-get update && as_root apt-get install -y --no-install-recommends "${missing[@]}"; }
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

# Exports Debian's build flags, hardening all on, as CMake takes them at a build folder's
# first configure; CMake knows no CPPFLAGS, so those (_FORTIFY_SOURCE) go into CXXFLAGS.
# Run from the source root, which the flags map to "." in debug information.
export_debian_build_flags() {
    local get=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
    CXXFLAGS="$(cd "$ROOT" && "${get[@]}" CPPFLAGS) $(cd "$ROOT" && "${get[@]}" CXXFLAGS)"
    LDFLAGS=$(cd "$ROOT" && "${get[@]}" LDFLAGS)
    export CXXFLAGS LDFLAGS
}

# build PRESET [cmake options...]: configures the preset's build folder (CMakePresets.json), then
# builds everything in it.
build() {
    local preset=$1
    shift
    (cd "$ROOT" && cmake --preset "$preset" "$@" >/dev/null &&
        cmake --build --preset "$preset" --parallel "$(nproc)")
}
