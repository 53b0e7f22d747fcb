# SPDX-License-Identifier: MIT
"""Pastes one text into a running calculator's input and measures what it costs.

    driver.py KIND TEXT_FILE COMMAND...

KIND says which keys compute and clear (see KEYS). The driver starts COMMAND on
the display in DISPLAY, waits for its window to have the keyboard focus, puts
TEXT_FILE on the clipboard (served by xclip), presses Ctrl+V through XTest and
prints one line of "name=value" pairs:

    paste_s    Ctrl+V until the program answers promptly again
    compute_s  the compute key until the error box (or, for a peer, the
               program) answers promptly
    idle_cpu   per cent of a core the program used in 10 s, text in its field
    start_mb, peak_mb, cleared_mb  resident memory at the start, its peak, and
               after the clear key (empty for a peer, which has none a key
               reaches from its input)

"Answers promptly": the window is sent _NET_WM_PING, as a window manager does,
again and again until a reply comes back within PROMPT_S; the program answers
it from its event loop, so a busy loop answers late.
"""

import os
import subprocess
import sys
import time

from Xlib import X, XK, display, error
from Xlib.ext import xtest
from Xlib.protocol import event

PROMPT_S = 0.02
DEADLINE_S = 120.0
IDLE_S = 10.0

# The keys that compute, dismiss the error box and clear.
KEYS = {
    "orvelkan": {"compute": ("Alt_L", "b"), "dismiss": ("Return",), "clear": ("Alt_L", "a")},
    "speedcrunch": {"compute": ("Return",), "dismiss": None, "clear": None},
    "galculator": {"compute": ("Return",), "dismiss": None, "clear": None},
    "gnome-calculator": {"compute": ("Return",), "dismiss": None, "clear": None},
    "kcalc": {"compute": ("Return",), "dismiss": None, "clear": None},
}


class Display:
    def __init__(self):
        self.x = display.Display()
        self.root = self.x.screen().root
        self.atom = self.x.intern_atom
        # Ping replies go to the root window, where a client may listen beside the window
        # manager; Qt sends them for structure events, GTK for substructure events.
        self.root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        self.ping_id = 0

    def client_windows(self, pid):
        clients = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        found = []
        for wid in clients.value if clients else []:
            window = self.x.create_resource_object("window", wid)
            try:
                owner = window.get_full_property(self.atom("_NET_WM_PID"), X.AnyPropertyType)
            except error.BadWindow:  # closed since the list was read
                continue
            if owner and owner.value[0] == pid:
                found.append(wid)
        return found

    def active_window(self):
        active = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), X.AnyPropertyType)
        return active.value[0] if active else 0

    def ping(self, wid, deadline):
        """Sends one ping; returns the seconds until its reply."""
        self.ping_id += 1
        window = self.x.create_resource_object("window", wid)
        protocols = self.atom("WM_PROTOCOLS")
        message = event.ClientMessage(window=window, client_type=protocols, data=(
            32, [self.atom("_NET_WM_PING"), self.ping_id, wid, 0, 0]))
        start = time.monotonic()
        window.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()
        while time.monotonic() < deadline:
            while self.x.pending_events():
                reply = self.x.next_event()
                if (reply.type == X.ClientMessage and reply.client_type == protocols
                        and reply.data[1][1] == self.ping_id):
                    return time.monotonic() - start
            time.sleep(0.001)
        raise SystemExit(f"window {wid:#x} never answered a ping")

    def settle(self, wid, start):
        """Pings until a reply comes promptly; the seconds from `start` to that reply.

        The first replies do not count: Qt answers a ping as it reads it, in the same pass as
        a key event read before it, and handles the key only after that pass; a ping sent after
        that reply waits for the key's work, and one after that for the repaint it asked for."""
        deadline = start + DEADLINE_S
        pings = 0
        while self.ping(wid, deadline) > PROMPT_S or pings < 2:
            pings += 1
        return time.monotonic() - start

    def keys(self, *names):
        codes = [self.x.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
        for code in codes:
            xtest.fake_input(self.x, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.flush()


def wait_until(condition, what):
    deadline = time.monotonic() + DEADLINE_S
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.01)
    raise SystemExit(f"gave up waiting for {what}")


def memory_mb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024 / 1e6
    raise SystemExit(f"no {field} for process {pid}")


def cpu_seconds(pid):
    """CPU time of all the process's threads, from the scheduler's own count."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
            total += int(stat.read().split()[0])
    return total / 1e9


def main():
    kind, text_file, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    keys = KEYS[kind]
    x = Display()
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    clipboard = None
    try:
        pid = program.pid
        window = wait_until(lambda: next(iter(x.client_windows(pid)), None), "the window")
        wait_until(lambda: x.active_window() == window, "the window to have the focus")
        x.settle(window, time.monotonic())
        time.sleep(1.0)  # what start-up left to do, done
        start_mb = memory_mb(pid, "VmRSS")

        clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-i",
                                      text_file], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        # The clipboard has no owner until xclip has read the whole file.
        clipboard_atom = x.atom("CLIPBOARD")
        wait_until(lambda: x.x.get_selection_owner(clipboard_atom) != X.NONE, "xclip")

        start = time.monotonic()
        x.keys("Control_L", "v")
        paste_s = x.settle(window, start)

        time.sleep(0.5)
        before = cpu_seconds(pid)
        time.sleep(IDLE_S)
        idle_cpu = (cpu_seconds(pid) - before) / IDLE_S * 100

        start = time.monotonic()
        x.keys(*keys["compute"])
        if keys["dismiss"]:
            box = wait_until(lambda: next((w for w in x.client_windows(pid) if w != window),
                                          None), "the error box")
            compute_s = x.settle(box, start)
            x.keys(*keys["dismiss"])
            wait_until(lambda: x.client_windows(pid) == [window], "the box to close")
        else:
            compute_s = x.settle(window, start)
        x.settle(window, time.monotonic())

        cleared_mb = ""
        if keys["clear"]:
            x.keys(*keys["clear"])
            x.settle(window, time.monotonic())
            time.sleep(1.0)
            cleared_mb = f"{memory_mb(pid, 'VmRSS'):.1f}"
        peak_mb = memory_mb(pid, "VmHWM")
        print(f"paste_s={paste_s:.3f} compute_s={compute_s:.3f} idle_cpu={idle_cpu:.2f} "
              f"start_mb={start_mb:.1f} peak_mb={peak_mb:.1f} cleared_mb={cleared_mb}")
    finally:
        program.terminate()
        program.wait()
        if clipboard:
            clipboard.terminate()
            clipboard.wait()


if __name__ == "__main__":
    main()
