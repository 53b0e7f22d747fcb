# SPDX-License-Identifier: MIT
"""Runs Orvelkan on a private virtual desktop and drives it as a user or a
screen reader would.

A Desktop is an X display of its own with a window manager, a private
session bus and the accessibility bus on it: Xvfb with openbox, mutter, xfwm4 or KWin, or
mutter as a headless Wayland compositor with its XWayland, where the program
chooses its platform as on GNOME's Wayland session. Keys and clicks go through the X server
(xdotool), texts come back through AT-SPI. Every process the desktop starts
leads a process group of its own, and each group is ended when the desktop
closes, however the test ends.
"""

import argparse
import ast
import contextlib
import ctypes
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from gi.repository import GLib

ROOT = Path(__file__).resolve().parents[2]

# Generous enough for a loaded CI machine; every wait polls a condition.
DEADLINE = 20.0
POLL_INTERVAL = 0.02

# The window's texts as src/app/uOrvelkan.ui gives them: the one place the tests take them from. A
# field is named by its label, a button by its caption without the "&" of its accelerator; each
# constant is named as the control is in the form (EdtSeiteA, BtnSchliessen).
CAPTION = "Orvelkan (V1.0)"
SEITE_A, SEITE_B, UMFANG, FLAECHE, DIAGONALE = FIELDS = (
    "Seite a:", "Seite b:", "Umfang:", "Fläche:", "Diagonale:")
SIDES = (SEITE_A, SEITE_B)
# The read-only fields, which Berechnen writes.
RESULTS = (UMFANG, FLAECHE, DIAGONALE)
# Each field's unit, a label of its own beside it.
UNITS = {SEITE_A: "cm", SEITE_B: "cm", UMFANG: "cm", FLAECHE: "cm²", DIAGONALE: "cm"}
BERECHNEN, ABBRUCH, INFORMATION, SCHLIESSEN = BUTTONS = (
    "Berechnen", "Abbruch", "Information", "Schließen")
# Tab goes through these and wraps, from side a, where the focus starts (the form's tabstops).
FOCUS_ORDER = (SEITE_A, SEITE_B, BERECHNEN, ABBRUCH, INFORMATION, SCHLIESSEN, UMFANG, FLAECHE,
               DIAGONALE)
# The Tabs from side a to the about box's button.
TO_INFORMATION = ("Tab",) * FOCUS_ORDER.index(INFORMATION)
# The client area as designed, for fonts with Arial's metrics: the widget tests' kDesignedSize,
# where the tests state it once.
DESIGNED_CLIENT_AREA = tuple(int(side) for side in re.search(
    r"kDesignedSize\((\d+), (\d+)\)",
    (ROOT / "tests" / "widgets" / "window_test.cpp").read_text(encoding="utf-8")).groups())


def _has_arial_metrics():
    """Whether the fonts the tests run with (FONTCONFIG_FILE included) give
    Arial or its metric twin Liberation Sans for Arial."""
    family = subprocess.run(["fc-match", "-f", "%{family}", "Arial"], capture_output=True,
                            text=True, check=False).stdout
    return family.split(",")[0] in ("Arial", "Liberation Sans")


def client_area(desktop, window):
    """The window's client area; with fonts wider than Arial's, where the
    window grows until its captions fit (the widget tests check each one), any
    size not below the designed one reads as the designed one."""
    size = tuple(desktop.window_geometry(window)[2:])
    if (not _has_arial_metrics() and size[0] >= DESIGNED_CLIENT_AREA[0]
            and size[1] >= DESIGNED_CLIENT_AREA[1]):
        return DESIGNED_CLIENT_AREA
    return size


# The about box's caption, and its text a line each (src/app/uOrvelkan.cpp).
ABOUT_CAPTION = "Informationen"
ABOUT_LINES = ("Orvelkan (V1.0)", "Programm zur Berechnung von Umfang, Fläche und",
               "Diagonale beliebiger Rechtecke.", "", "Orvelkan-Entwicklung, 2026", "", "", "",
               "", "", "Kontakt: orvelkan@example.org")


def _atspi():
    # libatspi finds its bus once, from the environment of its first use, so
    # it is loaded only once the desktop's session bus exists.
    import pyatspi

    return pyatspi


def _shown(value):
    text = repr(value)
    return text if len(text) <= 200 else f"{text[:120]}...{text[-60:]} ({len(text)} characters)"


def wait_until(condition, what, deadline=DEADLINE):
    """Polls `condition` until it returns something true and returns that. A
    wait that took more than a quarter of its deadline is named in the log, so
    that a loaded machine shows what came near to failing."""
    start = time.monotonic()
    end = start + deadline
    while True:
        try:
            result = condition()
        except GLib.Error:  # an accessible that went away while it was read
            result = None
        if result:
            waited = time.monotonic() - start
            if waited > deadline / 4:
                print(f"     waited {waited:.1f} s of {deadline:g} s for {what}")
            return result
        if time.monotonic() >= end:
            raise AssertionError(f"gave up after {deadline:g} s waiting for {what}")
        time.sleep(POLL_INTERVAL)


def wait_for_value(read, expected, what, deadline=DEADLINE):
    """Polls `read` until it returns `expected`; names the last value read
    when it never does."""
    last = []

    def matches():
        last[:] = [read()]
        return last[0] == expected

    try:
        wait_until(matches, what, deadline)
    except AssertionError as error:
        seen = _shown(last[0]) if last else "nothing"
        raise AssertionError(f"{error}: wanted {_shown(expected)}, last saw {seen}") from None


def expect_equal(actual, expected, what):
    if actual != expected:
        raise AssertionError(f"{what}: wanted {_shown(expected)}, got {_shown(actual)}")


def children(accessible):
    """The children AT-SPI still has: one that goes away while the list is
    read (a closing box) comes back as None and is left out."""
    return (child for child in accessible if child is not None)


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def role(accessible):
    """The accessible's role, named as the tests name it. It is told by its
    value: AT-SPI's own names for roles change between its releases (2.56
    names a push button "button")."""
    atspi = _atspi()
    names = {atspi.ROLE_PUSH_BUTTON: "push button", atspi.ROLE_TEXT: "text",
             atspi.ROLE_LABEL: "label", atspi.ROLE_ALERT: "alert", atspi.ROLE_DIALOG: "dialog",
             atspi.ROLE_FRAME: "frame", atspi.ROLE_PANEL: "panel"}
    value = accessible.getRole()
    return names.get(value, f"role {int(value)}")


def states(accessible):
    atspi = _atspi()
    return {atspi.stateToString(state) for state in accessible.getState().getStates()}


def relation_targets(accessible, relation):
    """The names of the targets of a relation, named as pyatspi names it
    ("RELATION_LABELLED_BY", say)."""
    wanted = getattr(_atspi(), relation)
    names = []
    for entry in accessible.getRelationSet():
        if entry.getRelationType() == wanted:
            names += [entry.getTarget(i).name for i in range(entry.getNTargets())]
    return names


def _read_line(fd, what):
    """Reads one line from a pipe that a starting process writes to."""
    data = b""
    end = time.monotonic() + DEADLINE
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            raise AssertionError(f"gave up after {DEADLINE:g} s waiting for {what}")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise AssertionError(f"{what}: the process ended before it answered")
        data += chunk
    return data.decode().strip()


def _colour_set(ppm):
    """The distinct colours in a binary PPM image (P6, 8 bits), as (r, g, b)."""
    header = re.match(rb"P6\s+\d+\s+\d+\s+255\s", ppm)
    if not header:
        return set()
    pixels = ppm[header.end():]
    return {tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}


class Picture:
    """An image's pixels as (r, g, b), from a binary PPM (P6, 8 bits)."""

    def __init__(self, ppm):
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        self.width = int(header.group(1))
        self.pixels = ppm[header.end():]

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])

    def area(self, x, y, width, height):
        return [self.pixel(i, j) for j in range(y, y + height) for i in range(x, x + width)]


def luminance(pixel):
    """A colour's relative luminance, as the web's accessibility guidelines
    measure it."""

    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    red, green, blue = map(linear, pixel)
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


def contrast(a, b):
    darker, lighter = sorted((luminance(a), luminance(b)))
    return (lighter + 0.05) / (darker + 0.05)


def face(pixels):
    """The colour most of the pixels have."""
    return max(set(pixels), key=pixels.count)


def ink(pixels, background):
    """The pixel that stands out most from `background`."""
    return max(pixels, key=lambda pixel: contrast(pixel, background))


def start_xvfb(spawn, size, log):
    """Starts Xvfb through `spawn` on a free display with one screen of
    `size` (width, height) at 96 DPI, its words in the file `log`; returns the
    display's name (":1") once a client can open it. The server never resets:
    by default it does when its last client leaves, and refuses a client that
    comes meanwhile (a window manager starting while a probe just left)."""
    read_end, write_end = os.pipe()
    try:
        try:
            with open(log, "w") as output:
                server = spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                f"{size[0]}x{size[1]}x24", "-dpi", "96", "-nolisten", "tcp", "-noreset"],
                               pass_fds=(write_end,), stdout=output, stderr=output)
        finally:
            os.close(write_end)
        display = ":" + _read_line(read_end, "Xvfb to report its display")
    finally:
        os.close(read_end)

    def open_for_clients():
        if server.poll() is not None:
            raise AssertionError(f"Xvfb ended with exit code {server.returncode} after it "
                                 f"reported display {display}")
        return subprocess.run(["xprop", "-display", display, "-root", "-len", "0",
                               "RESOURCE_MANAGER"], capture_output=True,
                              timeout=DEADLINE).returncode == 0

    try:
        wait_until(open_for_clients, f"display {display} to take clients")
    except AssertionError as error:
        raise AssertionError(f"{error}; Xvfb said: "
                             f"{Path(log).read_text(errors='replace').strip() or 'nothing'}") from None
    return display


def inside(inner, outer):
    """Whether the rectangle `inner` (left, top, width, height) lies within
    `outer`."""
    return (outer[0] <= inner[0] and outer[1] <= inner[1]
            and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def _become_subreaper():
    # Services the bus started lose their parent when it ends; as their
    # subreaper this process collects them where init would not (in a
    # container, say).
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:  # PR_SET_CHILD_SUBREAPER
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def keep_out_of_home(folder):
    """Gives what a session starts from now on (window manager, compositor,
    the buses and the services they start, screen reader) folders of its own
    in `folder` for its settings, caches, data and state, so that a test
    leaves the user's home as it was: openbox's log, gstreamer's registry and
    dconf's settings among them."""
    for kind in ("config", "cache", "data", "state"):
        path = Path(folder) / kind
        path.mkdir()
        os.environ[f"XDG_{kind.upper()}_HOME"] = str(path)


def _reap_orphans():
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                time.sleep(POLL_INTERVAL)
        except ChildProcessError:  # none left
            return


def _end_group(process):
    # A process's helpers (the bus's activated services, say) are in its
    # group and outlive it unless the group is ended.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(timeout=5)
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


class Session:
    """What one test process starts, in a `with` block: `_start` brings it up,
    and everything it started is ended when the block ends, however the test
    ends; on a failure `_failure_screenshot` saves the screen first."""

    def __init__(self, artifacts):
        self.artifacts = Path(artifacts)
        self._exit = contextlib.ExitStack()

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._exit.close()
            raise
        return self

    def __exit__(self, kind, error, traceback):
        try:
            if error is not None:
                with contextlib.suppress(Exception):
                    print(f"screen at the failure: {self._failure_screenshot()}",
                          file=sys.stderr)
        finally:
            self._exit.close()
        return False

    def spawn(self, args, **options):
        """Starts a process leading a group of its own; the group is ended
        when the session closes."""
        process = subprocess.Popen([str(arg) for arg in args], process_group=0, **options)
        self._exit.callback(_end_group, process)
        return process


# The window managers a Desktop runs: each one's command on Xvfb's display, or None for mutter's
# own session, where it is the Wayland compositor and XWayland the X display.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "mutter": ["mutter", "--x11", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "kwin": ["kwin_x11", "--replace"],
    "mutter-wayland": None,
}


class Desktop(Session):
    """An X display of its own with a window manager and the session and
    accessibility buses, for one test process."""

    def __init__(self, artifacts, name, screen=(1024, 768), window_manager="openbox"):
        super().__init__(artifacts)
        self.name = name
        self.screen = screen
        self.window_manager = window_manager
        # The platform the program is started on; on GNOME's Wayland session it chooses its own,
        # from the session's environment, which the programs alone get.
        self.platform = "xcb" if WINDOW_MANAGERS[window_manager] else None
        self.session_environment = {}
        self._clipboard = []

    def _failure_screenshot(self):
        return self.screenshot("root", f"{self.name}-failure")

    def _start(self):
        _become_subreaper()
        self._exit.callback(_reap_orphans)
        self.artifacts.mkdir(parents=True, exist_ok=True)
        runtime = self._exit.enter_context(tempfile.TemporaryDirectory(prefix="orvelkan-e2e-"))
        for name in ("WAYLAND_DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"):
            os.environ.pop(name, None)
        os.environ.update(XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8")
        keep_out_of_home(runtime)
        command = WINDOW_MANAGERS[self.window_manager]
        if command:
            os.environ["DISPLAY"] = start_xvfb(self.spawn, self.screen,
                                               Path(runtime) / "xvfb.log")

        # The display must exist first: the bus hands it on to the services it
        # starts, among them the accessibility bus.
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--print-address=1"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._exit.callback(bus.stdout.close)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = _read_line(
            bus.stdout.fileno(), "the session bus to report its address")

        # Its words go to a log that a failure to start shows.
        log = Path(runtime) / "window-manager.log"
        if not command:
            # GNOME's session as its programs see it; mutter names its X display in its log.
            # GNOME's programs take Qt's GTK platform theme, which loads GTK's accessibility
            # bridge beside Qt's: with both on the bus, the harness's AT-SPI client hangs in
            # libatspi, so GTK's stays off.
            self.session_environment = dict(WAYLAND_DISPLAY="wayland-orvelkan",
                                            XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME",
                                            NO_AT_BRIDGE="1")
            command = ["mutter", "--wayland", "--headless", "--virtual-monitor",
                       f"{self.screen[0]}x{self.screen[1]}", "--wayland-display",
                       self.session_environment["WAYLAND_DISPLAY"]]
        with open(log, "w") as output:
            manager = self.spawn(command, stdout=output, stderr=output)
        if not os.environ.get("DISPLAY"):
            os.environ["DISPLAY"] = wait_until(
                lambda: self._managing(manager, log) and re.search(
                    r"Using public X11 display (:\d+)", log.read_text(errors="replace")),
                "mutter to start XWayland").group(1)
            os.environ["XAUTHORITY"] = str(wait_until(
                lambda: next(Path(runtime).glob(".mutter-Xwaylandauth.*"), None),
                "XWayland's authority file"))

        try:
            wait_until(lambda: self._managing(manager, log) and "window id" in self.tool(
                "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                f"{self.window_manager} to manage the display")
        except AssertionError as error:
            raise AssertionError(f"{error}; {self.window_manager} said: "
                                 f"{log.read_text(errors='replace').strip() or 'nothing'}") from None
        if self.window_manager == "xfwm4":
            self._give_xfwm4_the_time()

        # Qt looks for the accessibility bus once, at start: it has to be up
        # before any program starts. Asking for the desktop starts it.
        _atspi().Registry.getDesktop(0)

    def _give_xfwm4_the_time(self):
        """xfwm4 focuses a new window with the time of the last event it saw.
        On a display nobody has touched that is the time of a property it set
        just before it took the focus itself at start, with the server's
        current time: where the clock ticked between the two, the server
        refuses the new window the focus (a few starts in a hundred). In a
        session any key or pointer motion gives it a later time; here a root
        property changed once it holds the focus does."""
        check = int(self.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").split("#")[1], 16)
        wait_until(lambda: self.focused_window() == check, "xfwm4 to take the focus at start")
        self.tool("xprop", "-root", "-f", "_ORVELKAN_E2E_STARTED", "32c", "-set",
                  "_ORVELKAN_E2E_STARTED", "1")

    def _managing(self, manager, log):
        if manager.poll() is not None:
            raise AssertionError(f"{self.window_manager} ended with exit code "
                                 f"{manager.returncode}: "
                                 f"{log.read_text(errors='replace').strip() or 'nothing'}")
        return True

    def tool(self, *args, check=True):
        result = subprocess.run([str(arg) for arg in args], capture_output=True, text=True,
                                timeout=DEADLINE)
        if check and result.returncode:
            raise AssertionError(f"{' '.join(map(str, args))} failed with exit code "
                                 f"{result.returncode}: {result.stderr.strip()}")
        return result.stdout

    def key(self, *keys):
        self.tool("xdotool", "key", *keys)

    def close_window(self, window, key="alt+F4"):
        """Closes the window as its window manager's close does: by `key`, or
        where the window manager sees no key XTest presses (mutter's Wayland
        session: XWayland's XTest reaches its X clients alone) by asking it as a
        pager does (_NET_CLOSE_WINDOW)."""
        if self.platform:
            self.key(key)
            return
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):  # XClientMessageEvent, format 32
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 12)]  # to XEvent's size

        display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
        try:
            message = ClientMessage(type=33, window=window, format=32,  # ClientMessage
                                    message_type=x11.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0))
            message.data[0] = 0  # the time of the request: none
            message.data[1] = 2  # from a pager
            # SubstructureNotifyMask | SubstructureRedirectMask, as EWMH asks.
            x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, (1 << 19) | (1 << 20),
                           ctypes.byref(message))
        finally:
            x11.XCloseDisplay(display)

    def type(self, text):
        self.tool("xdotool", "type", "--", text)

    def click(self, x, y):
        self.tool("xdotool", "mousemove", x, y, "click", "1")

    def set_clipboard(self, text):
        """Makes `text` the clipboard's content, served by xclip until the
        desktop closes or something else takes the clipboard."""
        server = self.spawn(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        content = text.encode()
        server.stdin.write(content)
        server.stdin.close()
        # The clipboard is xclip's once it has read all of its input; until then the last
        # owner's, with the old text, which a paste would take.
        wait_until(lambda: subprocess.run(
            ["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"], capture_output=True,
            timeout=DEADLINE).stdout == content, "xclip to own the clipboard with the new text")
        # The last owner is ended only now that it owns the clipboard no more: a window manager
        # that keeps the text of an owner that ends (mutter) would take the clipboard back with
        # the old text.
        for process in self._clipboard:
            _end_group(process)
        self._clipboard = [server]

    def windows_of(self, pid):
        """The program's mapped top-level windows."""
        found = self.tool("xdotool", "search", "--onlyvisible", "--pid", pid, check=False)
        return [int(window) for window in found.split()]

    def focused_window(self):
        """The client window with the X input focus; None while no window
        has it (as between a box closing and its owner's activation)."""
        shown = self.tool("xdotool", "getwindowfocus", check=False).strip()
        return int(shown) if shown.isdigit() else None

    def window_property(self, window, name):
        """The property's value as xprop shows it, strings unquoted; None when
        the window does not have it."""
        # An empty property shows as "NAME = " and nothing after.
        shown = self.tool("xprop", "-id", window, "-notype", name).rstrip("\n")
        prefix = f"{name} = "
        if not shown.startswith(prefix):
            return None
        value = shown[len(prefix):]
        return ast.literal_eval(value) if value.startswith('"') else value

    def property_type(self, window, name):
        """The type of the window's property ("UTF8_STRING", say), or None
        when the window does not have it."""
        match = re.match(rf"{re.escape(name)}\((\w+)\)", self.tool("xprop", "-id", window, name))
        return match.group(1) if match else None

    def icon_size(self, window):
        """The width and height of the first image in _NET_WM_ICON, or None."""
        shown = self.tool("xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c",
                          " $0 $1\n", "_NET_WM_ICON")
        match = re.fullmatch(r"_NET_WM_ICON (\d+) (\d+)", shown.strip())
        return (int(match.group(1)), int(match.group(2))) if match else None

    def frame_geometry(self, window):
        """The window's left, top, width and height on the screen with the
        frame the window manager gave it."""
        left, top, width, height = self.window_geometry(window)
        extents = self.window_property(window, "_NET_FRAME_EXTENTS")
        frame_left, frame_right, frame_top, frame_bottom = (
            [int(value) for value in extents.split(", ")] if extents else (0, 0, 0, 0))
        return (left - frame_left, top - frame_top, width + frame_left + frame_right,
                height + frame_top + frame_bottom)

    def window_geometry(self, window):
        """The client area's left, top, width and height on the screen."""
        shown = self.tool("xwininfo", "-id", window)

        def field(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", shown).group(1))

        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"))

    def off_centre(self, window):
        """How far the window with its frame is off the screen's centre, in
        whole pixels."""
        left, top, width, height = self.frame_geometry(window)
        screen_width, screen_height = self.screen_size()
        return abs(screen_width - width - 2 * left) // 2, abs(screen_height - height - 2 * top) // 2

    def expect_on_screen(self, box):
        """A box lies within the screen with its frame, and so does its OK
        button's face: a user can reach and press it. Waited for, as the
        window manager frames and places the box after it shows."""
        screen = (0, 0, *self.screen_size())
        seen = [None, None]

        def within():
            extents = box.button("OK").queryComponent().getExtents(_atspi().DESKTOP_COORDS)
            seen[:] = [self.frame_geometry(box.window),
                       (extents.x, extents.y, extents.width, extents.height)]
            return inside(seen[0], screen) and inside(seen[1], screen)

        try:
            wait_until(within, "the box and its OK button to lie within the screen")
        except AssertionError as error:
            raise AssertionError(f"{error}: the box is at {seen[0]}, its OK button at {seen[1]}, "
                                 f"the screen {screen[2:]}") from None

    def screen_size(self):
        width, height = self.tool("xdotool", "getdisplaygeometry").split()
        return int(width), int(height)

    def screenshot(self, window, name):
        """Saves the window with its frame (or "root", the whole screen) as
        artifacts/name.png once it is painted."""
        path = self.artifacts / f"{name}.png"
        subprocess.run(["convert", "ppm:-", path], input=self.grab(window, name), check=True,
                       timeout=DEADLINE)
        return path

    def colours(self, window):
        """The window's distinct colours once it is painted, as (r, g, b)."""
        return _colour_set(self.grab(window, f"window {window}"))

    def grab(self, window, name):
        """The window with its frame (or "root", the whole screen) as a binary
        PPM image, once it is painted: two grabs in a row agree, and a window
        shows more than its background."""
        whole = window == "root"
        target = ["-window", "root"] if whole else ["-frame", "-window", window]
        grabs = []

        def painted():
            grab = subprocess.run(["import", *map(str, target), "-depth", "8", "ppm:-"],
                                  capture_output=True, timeout=DEADLINE).stdout
            grabs.append(grab)
            return len(grabs) > 1 and grabs[-2] == grab and (whole or len(_colour_set(grab)) > 2)

        wait_until(painted, f"{name} to be painted")
        return grabs[-1]

    def start(self, executable, locale, arguments=(), environment=None):
        return Program(self, executable, locale, arguments, environment)

    def set_resources(self, resources):
        """Sets the X resources (RESOURCE_MANAGER, as xrdb would), such as
        {"Xft.dpi": 120}, for programs started from then on."""
        text = "".join(f"{name}:\t{value}\n" for name, value in resources.items())
        self.tool("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                  text)

    def centre_offset(self, window):
        """How far the middle of the window with its frame is off the screen's
        middle, right and down, in pixels (halves included)."""
        left, top, width, height = self.frame_geometry(window)
        screen_width, screen_height = self.screen_size()
        return left + width / 2 - screen_width / 2, top + height / 2 - screen_height / 2


@dataclass
class Box:
    """A message box as the window system and a screen reader see it."""

    window: int
    caption: str  # its _NET_WM_NAME
    role: str
    name: str  # its accessible name
    text: str  # its labels' texts, a line each
    accessible: object

    def button(self, name):
        return next(child for child in descendants(self.accessible)
                    if role(child) == "push button" and child.name == name)


class AccessibleProgram:
    """A program started in a session, as the accessibility bus shows it:
    its application, its main window and the window's fields and buttons."""

    def __init__(self, session, executable, arguments, platform, locale, environment=None,
                 **options):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QT_", "LC_", "LANG"))}
        env.update(getattr(session, "session_environment", {}))
        env.update(LC_ALL=locale, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if platform:
            env.update(QT_QPA_PLATFORM=platform)
        env.update(environment or {})
        self.process = session.spawn([executable, *arguments], env=env, **options)
        self.pid = self.process.pid

    def _find_on_the_bus(self):
        """Waits until the program's window and controls are on the bus."""
        atspi = _atspi()
        self.app = wait_until(
            lambda: self._running() and next(
                (app for app in children(atspi.Registry.getDesktop(0))
                 if app.get_process_id() == self.pid), None),
            "the program on the accessibility bus")
        # Every state, name and text is read afresh from the program.
        self.app.set_cache_mask(atspi.Atspi.Cache.NONE)
        self.form = wait_until(lambda: next(children(self.app), None),
                               "the program's accessible window")
        self.controls = wait_until(self._find_controls, "the window's fields and buttons")

    def _running(self):
        """True while the program runs; an end (a crash, say) fails the test at
        once rather than when a wait for it runs out."""
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended with exit code {self.process.returncode}")
        return True

    def _find_controls(self):
        controls = {child.name: child for child in descendants(self.form)
                    if role(child) in ("text", "push button")}
        return controls if set(FIELDS + BUTTONS) <= controls.keys() else None

    def text(self, name):
        self._running()
        return self.controls[name].queryText().getText(0, -1)

    def focus(self):
        """The name of the control with the keyboard focus, or None."""
        self._running()
        return next((name for name, control in self.controls.items()
                     if "focused" in states(control)), None)

    def boxes(self):
        self._running()
        return [child for child in children(self.app)
                if role(child) in ("alert", "dialog")]


class Program(AccessibleProgram):
    """The running program on the desktop's X display: its window and its
    accessible tree."""

    def __init__(self, desktop, executable, locale, arguments=(), environment=None):
        super().__init__(desktop, executable, arguments, desktop.platform, locale, environment)
        self.desktop = desktop
        try:
            self.window = wait_until(lambda: self._running() and desktop.windows_of(self.pid),
                                     f"a window of {executable}")[0]
        except AssertionError as error:
            raise AssertionError(f"{error}; {self._whereabouts()}") from None
        self._find_on_the_bus()
        self.wait_ready()

    def field_texts(self):
        return {name: self.text(name) for name in FIELDS}

    def _whereabouts(self):
        """What a program that shows no window is doing: the windows it made
        at all, and its main thread's state and the call it waits in."""
        made = self.desktop.tool("xdotool", "search", "--pid", self.pid, check=False).split()
        try:
            state = Path(f"/proc/{self.pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
            waits_in = Path(f"/proc/{self.pid}/wchan").read_text() or "nothing"
        except OSError:
            state = waits_in = "unknown"
        return (f"it has made {len(made)} window(s) with its process id, none shown; its main "
                f"thread is in state {state}, waiting in {waits_in}")

    def wait_ready(self):
        """Waits until the main window takes the keys again: no box is up and
        it has the X input focus."""
        wait_until(lambda: not self.boxes() and self.desktop.focused_window() == self.window
                   and "active" in states(self.form), "the main window to have the focus")

    def press(self, name):
        """Clicks the middle of a control."""
        extents = self.controls[name].queryComponent().getExtents(_atspi().DESKTOP_COORDS)
        self.desktop.click(extents.x + extents.width // 2, extents.y + extents.height // 2)

    def set_field(self, name, text, paste=False):
        """Clicks into the field, selects its text and types or pastes `text`
        over it."""
        self.press(name)
        wait_for_value(self.focus, name, f"the focus in {name}")
        self.desktop.key("ctrl+a")
        if paste:
            self.desktop.set_clipboard(text)
            self.desktop.key("ctrl+v")
        elif text:
            self.desktop.type(text)
        else:
            self.desktop.key("BackSpace")
        wait_for_value(lambda: self.text(name), text, f"{name} to hold the new text")

    def wait_box(self):
        """Waits for a message box that has the keyboard focus."""

        def up():
            boxes = self.boxes()
            if len(boxes) != 1 or "active" not in states(boxes[0]):
                return None
            window = self.desktop.focused_window()
            if window == self.window or window not in self.desktop.windows_of(self.pid):
                return None
            return boxes[0], window

        accessible, window = wait_until(up, "a message box with the keyboard focus")
        labels = [child.name for child in descendants(accessible)
                  if role(child) == "label" and child.name]
        return Box(window, self.desktop.window_property(window, "_NET_WM_NAME"),
                   role(accessible), accessible.name, "\n".join(labels), accessible)

    def resident_bytes(self):
        """The program's resident memory, as the kernel counts it."""
        self._running()
        pages = int(Path(f"/proc/{self.pid}/statm").read_text().split()[1])
        return pages * os.sysconf("SC_PAGE_SIZE")

    def wait_exit(self):
        try:
            return self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program was still running after {DEADLINE:g} s") from None


@dataclass
class Context:
    """What the cases of a table run against."""

    program: Program

    @property
    def desktop(self):
        return self.program.desktop


@dataclass
class Shown:
    """A case that reads one thing off the running program."""

    name: str
    read: object  # context -> value
    expected: object

    def run(self, context):
        expect_equal(self.read(context), self.expected, self.name)


@dataclass
class Close:
    """A case that closes the window with a key and expects a clean exit."""

    name: str
    key: str

    def run(self, context):
        context.desktop.key(self.key)
        expect_equal(context.program.wait_exit(), 0, "the exit code")


def parser(description, program=True, window_manager=False):
    """The options of an end-to-end test; `program` adds the one that names
    the program to start, `window_manager` the one that chooses the
    Desktop's window manager."""
    options = argparse.ArgumentParser(description=description)
    if program:
        options.add_argument("--program", type=Path, default=ROOT / "build" / "orvelkan",
                             help="the program to start (default: %(default)s)")
    options.add_argument("--artifacts", type=Path, default=ROOT / "build" / "e2e-artifacts",
                         help="where screenshots go (default: %(default)s)")
    if window_manager:
        options.add_argument("--window-manager", choices=WINDOW_MANAGERS, default="openbox",
                             help="the desktop's window manager (default: %(default)s)")
    return options


def run_cases(cases, context):
    """Runs a table of cases in order, each against the same running program;
    stops at the first that fails."""
    for case in cases:
        start = time.monotonic()
        try:
            case.run(context)
        except BaseException:
            print(f"FAIL {case.name}", flush=True)
            raise
        print(f"ok   {case.name} ({time.monotonic() - start:.2f} s)", flush=True)


def main(body):
    """Runs a test's body; a termination request (ctest's timeout, say) still
    tears its desktop down."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    start = time.monotonic()
    body()
    print(f"passed in {time.monotonic() - start:.1f} s")
