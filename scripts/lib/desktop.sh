# SPDX-License-Identifier: MIT
# A virtual desktop for the scripts: Xvfb, a session bus and openbox, ended with the script.
# shellcheck shell=bash
#
#   source scripts/lib/desktop.sh
#   start_desktop SCRATCH [XVFB_OPTIONS...]
#
# Starts them in SCRATCH (a folder the caller owns), exports DISPLAY and DBUS_SESSION_BUS_ADDRESS
# and returns once openbox manages the display. stop_desktop ends everything started, newest
# first: the caller traps EXIT with it before starting. Needs wait_for from common.sh.

DESKTOP_PIDS=()

stop_desktop() {
    local i
    for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
        kill -- "${DESKTOP_PIDS[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    DESKTOP_PIDS=()
}

# desktop_spawn COMMAND...: starts COMMAND in the background, to be ended with the desktop.
desktop_spawn() {
    "$@" &
    DESKTOP_PIDS+=($!)
}

start_desktop() {
    local scratch=$1 kind
    shift
    # What the desktop's programs keep (openbox's log, the settings and caches of the services
    # the bus starts) goes into SCRATCH, not the user's home; the program itself keeps the
    # user's folders.
    local own_folders=(env)
    for kind in config cache data state; do
        mkdir "$scratch/$kind"
        own_folders+=("XDG_${kind^^}_HOME=$scratch/$kind")
    done
    # By default the server resets when its last client leaves, and refuses one that comes
    # meanwhile: openbox starting while a probe of the display just left.
    Xvfb -displayfd 3 "$@" -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
    DESKTOP_PIDS+=($!)
    wait_for 20 "the virtual display" test -s "$scratch/display"
    DISPLAY=":$(cat "$scratch/display")"
    export DISPLAY

    # A session bus as on a desktop: without one, D-Bus clients try to launch their own. It leads
    # a process group of its own, so the services it starts end with it.
    setsid "${own_folders[@]}" dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$scratch/bus" \
        >"$scratch/bus.log" 2>&1 &
    DESKTOP_PIDS+=(-$!)
    wait_for 20 "the session bus" test -s "$scratch/bus"
    DBUS_SESSION_BUS_ADDRESS=$(cat "$scratch/bus")
    export DBUS_SESSION_BUS_ADDRESS

    # Programs keep their sockets there; a server's root session may have none.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        mkdir -m 700 "$scratch/xdg-runtime"
        export XDG_RUNTIME_DIR=$scratch/xdg-runtime
    fi

    "${own_folders[@]}" openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    # A window mapped while the window manager is still starting may never show.
    wait_for 20 "the window manager" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
}
