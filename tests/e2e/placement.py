# SPDX-License-Identifier: MIT
"""Where the window and its boxes appear: each is shown at one place, where it
stays, its frame centred to a pixel, at every scale; Qt scales by
QT_SCALE_FACTOR or by the X resource Xft.dpi. With two monitors the window
opens on the primary one, and a box opens on the monitor that holds its
window.

Every place a window's frame takes while the window shows is recorded from
the X server's notices, on a connection of the test's own."""

import re
import threading
from dataclasses import dataclass, field

import Xlib.error
from Xlib import X, Xatom, display as xdisplay

import harness
from harness import Close


class Places:
    """Records, from the X server's notices, every place (left, top, width,
    height) the frame of each client window takes while the window is shown:
    mapped, in a mapped frame. A client's frame is the child of the root that
    holds it, or the client itself where no window manager framed it."""

    def __init__(self):
        self._display = xdisplay.Display()
        # A window may go before it is asked for its notices: nothing to record.
        self._display.set_error_handler(lambda *_: None)
        self._closing = False
        self._root = self._display.screen().root
        self._lock = threading.Lock()
        self._geometry = {}  # window: (left, top, width, height) in its parent
        self._parent = {}
        self._mapped = set()
        self._places = {}  # client window: [frame places, in order]
        self._read_at = {}  # window: the sequence number at which its state was read
        self._root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._display.sync()
        self._thread = threading.Thread(target=self._listen, daemon=True)
        self._thread.start()

    def close(self):
        # A window made on a connection of its own wakes the listening thread.
        self._closing = True
        waking = xdisplay.Display()
        waking.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        waking.sync()
        waking.close()
        self._thread.join(harness.DEADLINE)
        self._display.close()

    def of(self, client):
        """The places the client's frame took while it showed, in order,
        each once for as long as it held it."""
        with self._lock:
            return list(self._places.get(client, []))

    def _listen(self):
        while not self._closing:
            event = self._display.next_event()
            if event.send_event:  # a window manager's notices to its clients
                continue
            with self._lock:
                if not self._stale(event):
                    self._take(event)
                self._note_places()

    def _take(self, event):
        kind = event.type
        if kind == X.CreateNotify:
            self._geometry[event.window.id] = (event.x, event.y, event.width, event.height)
            self._parent[event.window.id] = event.parent.id
            # Its own notices tell where it is once a window manager framed it.
            event.window.change_attributes(event_mask=X.StructureNotifyMask)
            self._read_now(event.window)
        elif kind == X.ConfigureNotify:
            self._geometry[event.window.id] = (event.x, event.y, event.width, event.height)
        elif kind == X.MapNotify:
            self._mapped.add(event.window.id)
        elif kind == X.UnmapNotify:
            self._mapped.discard(event.window.id)
        elif kind == X.ReparentNotify:
            self._parent[event.window.id] = event.parent.id
            left, top, width, height = self._geometry.get(event.window.id, (0, 0, 0, 0))
            self._geometry[event.window.id] = (event.x, event.y, width, height)
        elif kind == X.DestroyNotify:
            self._mapped.discard(event.window.id)

    def _read_now(self, window):
        """Reads the window's state as it is once its own notices come: on a
        loaded machine it may have been framed and mapped before. The server
        is held meanwhile, so that the three answers agree, and every notice
        sent before is stale."""
        self._display.grab_server()
        try:
            attributes = window.get_attributes()
            geometry = window.get_geometry()
            tree = window.query_tree()
        except Xlib.error.XError:  # gone already
            return
        finally:
            self._display.ungrab_server()
            self._display.flush()
        self._read_at[window.id] = attributes.sequence_number
        self._geometry[window.id] = (geometry.x, geometry.y, geometry.width, geometry.height)
        self._parent[window.id] = tree.parent.id
        if attributes.map_state == X.IsUnmapped:
            self._mapped.discard(window.id)
        else:
            self._mapped.add(window.id)

    def _stale(self, event):
        """Whether the notice was sent before its window's state was read."""
        window = getattr(event, "window", None)
        read_at = self._read_at.get(window.id) if window is not None else None
        # Sequence numbers are 16 bits wide and wrap.
        return read_at is not None and 0 < (read_at - event.sequence_number) % 65536 < 32768

    def _note_places(self):
        root = self._root.id
        for client, parent in self._parent.items():
            frame = client if parent == root else parent
            if (client not in self._mapped or frame not in self._mapped
                    or self._parent.get(frame) != root or frame not in self._geometry):
                continue
            places = self._places.setdefault(client, [])
            if not places or places[-1] != self._geometry[frame]:
                places.append(self._geometry[frame])


def expect_its_fixed_size(desktop, window, what):
    """The window has the one size it asks the window manager for, its
    smallest and largest (WM_NORMAL_HINTS)."""
    hints = desktop.tool("xprop", "-id", window, "WM_NORMAL_HINTS")
    smallest = re.search(r"minimum size: (\d+) by (\d+)", hints)
    largest = re.search(r"maximum size: (\d+) by (\d+)", hints)
    if not smallest or smallest.groups() != (largest.groups() if largest else None):
        raise AssertionError(f"{what} asks for no fixed size: {hints.strip()}")
    harness.expect_equal(desktop.window_geometry(window)[2:],
                         tuple(int(n) for n in smallest.groups()), f"the size of {what}")


def off_centre(place, area):
    """How far right and down of the middle of `area` (left, top, width,
    height) a frame at `place` stands."""
    left, top, width, height = place
    return left + width / 2 - (area[0] + area[2] / 2), top + height / 2 - (area[1] + area[3] / 2)


def wait_centred(desktop, client, area, what):
    """Waits for the client's frame to stand in the middle of `area`, to a
    pixel: a window placed before the window manager told its frame moves
    there once the frame is known, or stands there at once where the window
    manager told the frame before mapping it, unasked."""
    harness.wait_until(lambda: all(
        abs(offset) <= 1 for offset in off_centre(desktop.frame_geometry(client), area)),
        f"{what} to stand centred")


def borders(desktop, places, client):
    """What the frame window holds around the frame the window manager tells
    in _NET_FRAME_EXTENTS, as (left, top, width, height) to take off its
    places: mutter's invisible borders, its shadow and the edges to resize
    by; none for openbox. Read while the client shows, once its frame window
    stands where the frame is."""
    def read():
        held, shown = places.of(client), desktop.frame_geometry(client)
        # The frame window's last place, once its notice came, holds the frame.
        if not held or not (held[-1][0] <= shown[0] and held[-1][1] <= shown[1]
                            and held[-1][0] + held[-1][2] >= shown[0] + shown[2]
                            and held[-1][1] + held[-1][3] >= shown[1] + shown[3]):
            return None
        return (shown[0] - held[-1][0], shown[1] - held[-1][1], held[-1][2] - shown[2],
                held[-1][3] - shown[3])
    return harness.wait_until(read, "the frame window to hold the frame")


def expect_centred_places(places, client, area, what, once=True, inset=(0, 0, 0, 0)):
    """The client's frame showed at one place only (or, unless `once`, moved
    once at most), and the last, less the frame window's `inset` (see
    borders), is centred on `area` (left, top, width, height) to a pixel."""
    seen = places.of(client)
    if not seen or len(seen) > (1 if once else 2):
        raise AssertionError(f"{what} showed at {len(seen)} places: {seen}")
    left, top, width, height = seen[-1]
    right, down = off_centre((left + inset[0], top + inset[1], width - inset[2],
                              height - inset[3]), area)
    print(f"     {what} at {seen}, {right:g} px right and {down:g} px down of the middle")
    # Half a pixel is what an odd difference between the sizes leaves.
    if abs(right) > 1 or abs(down) > 1:
        raise AssertionError(f"{what} at {seen[-1]} is {right:g} px right and {down:g} px down "
                             f"of the middle of {area}")


@dataclass
class WindowShown:
    """The window showed at one place (or, unless `once`, at most two, moved
    once to the last), centred on the monitor `area`, with its fixed size."""

    name: str
    area: tuple
    once: bool = True

    def run(self, context):
        desktop, window = context.desktop, context.program.window
        expect_its_fixed_size(desktop, window, "the window")
        if not self.once:
            wait_centred(desktop, window, self.area, "the window")
        expect_centred_places(context.places, window, self.area, "the window", self.once,
                              borders(desktop, context.places, window))


@dataclass
class BoxShown:
    """Opens a box with `keys`, closes it with Escape: it showed at one place
    (or, unless `once`, moved once), centred on the monitor `area`, with its
    fixed size."""

    name: str
    keys: tuple
    area: tuple
    once: bool = True

    def run(self, context):
        program = context.program
        context.desktop.key(*self.keys)
        box = program.wait_box()
        expect_its_fixed_size(context.desktop, box.window, "the box")
        if not self.once:
            wait_centred(context.desktop, box.window, self.area, "the box")
        inset = borders(context.desktop, context.places, box.window)
        context.desktop.key("Escape")
        program.wait_ready()
        expect_centred_places(context.places, box.window, self.area, "the box", self.once, inset)


@dataclass
class WindowMoved:
    """Moves the window with its frame to `place`, as a user drags it."""

    name: str
    place: tuple

    def run(self, context):
        desktop, window = context.desktop, context.program.window
        desktop.tool("xdotool", "windowmove", window, *self.place)
        harness.wait_for_value(lambda: desktop.window_geometry(window)[:2], self.place,
                               "the window to move")


@dataclass
class Context(harness.Context):
    places: Places


ERROR_BOX = ("alt+b",)
ABOUT_BOX = harness.TO_INFORMATION + ("space",)


def one_monitor(area):
    return [
        WindowShown("the window shown at one place, centred", area),
        # Several, since a box that jumped did so now and then only.
        *(BoxShown(f"error box {n} shown at one place, centred", ERROR_BOX, area)
          for n in (1, 2, 3)),
        BoxShown("the about box shown at one place, centred", ABOUT_BOX, area),
        WindowShown("the window still at its one place", area),
        Close("Alt+S ends the program with exit code 0", "alt+s"),
    ]


def no_answer(area):
    """A window manager that does not say it tells a frame before it frames a
    window: the window and the first box are placed without it and moved
    once it is known (or placed in it, where the window manager tells it
    before it maps the window all the same), every later box in the frame of
    the one before it."""
    return [
        WindowShown("the window moved once at most, to the centre", area, once=False),
        BoxShown("the first error box moved once at most, to the centre", ERROR_BOX, area,
                 once=False),
        *(BoxShown(f"error box {n} shown at one place, centred", ERROR_BOX, area) for n in (2, 3)),
        Close("Alt+S ends the program with exit code 0", "alt+s"),
    ]


def framed_after_mapping(area):
    """mutter 44 and later answer a request for the frame with none and add
    their caption bar once the window is mapped: the window moves once at
    most (mutter 43 answers truly, and it moves not at all), every box shows
    at one place, in the frame the window got."""
    return [
        WindowShown("the window moved once at most, to the centre", area, once=False),
        *(BoxShown(f"error box {n} shown at one place, centred", ERROR_BOX, area)
          for n in (1, 2)),
        BoxShown("the about box shown at one place, centred", ABOUT_BOX, area),
        Close("Alt+S ends the program with exit code 0", "alt+s"),
    ]


def without_frame_answers(desktop):
    """Takes _NET_REQUEST_FRAME_EXTENTS from what the window manager says it
    supports, as a window manager without it would say."""
    connection = xdisplay.Display()
    try:
        root = connection.screen().root
        supported = connection.intern_atom("_NET_SUPPORTED")
        request = connection.intern_atom("_NET_REQUEST_FRAME_EXTENTS")
        atoms = root.get_full_property(supported, Xatom.ATOM).value
        root.change_property(supported, Xatom.ATOM, 32, [a for a in atoms if a != request])
        connection.sync()
    finally:
        connection.close()


# Two monitors side by side, the right one primary, each 1920 x 1080 with its
# size in millimetres.
LEFT, RIGHT = (0, 0, 1920, 1080), (1920, 0, 1920, 1080)
MONITORS = ("L 1920/508x1080/286+0+0 none", "*R 1920/508x1080/286+1920+0 screen")


def two_monitors():
    return [
        WindowShown("the window centred on the primary monitor", RIGHT),
        BoxShown("the error box over the window, on the primary monitor", ERROR_BOX, RIGHT),
        WindowMoved("the window dragged to the left monitor", (100, 100)),
        BoxShown("the error box over the window, on the left monitor", ERROR_BOX, LEFT),
        BoxShown("the about box over the window, on the left monitor", ABOUT_BOX, LEFT),
        # Most of the window on the right one.
        WindowMoved("the window dragged over the seam", (1800, 100)),
        BoxShown("the error box on the monitor with most of the window", ERROR_BOX, RIGHT),
        Close("Alt+S ends the program with exit code 0", "alt+s"),
    ]


def no_change(desktop):
    pass


@dataclass
class Run:
    screen: tuple
    cases: list
    monitors: tuple = ()
    environment: dict = field(default_factory=dict)  # the program's
    resources: dict = field(default_factory=dict)  # the display's X resources
    window_manager: object = no_change  # desktop -> None, what it changes first
    manager: str = "openbox"  # the Desktop's window manager


SCREEN = (0, 0, 1920, 1080)
WIDE = (0, 0, 3840, 1080)
RUNS = {
    "factor-1": Run(SCREEN, one_monitor(SCREEN)),
    "factor-1.5": Run(SCREEN, one_monitor(SCREEN), environment={"QT_SCALE_FACTOR": "1.5"}),
    "factor-2": Run(SCREEN, one_monitor(SCREEN), environment={"QT_SCALE_FACTOR": "2"}),
    "dpi-144": Run(SCREEN, one_monitor(SCREEN), resources={"Xft.dpi": 144}),
    "no-answer": Run(SCREEN, no_answer(SCREEN), window_manager=without_frame_answers),
    "two-monitors": Run(WIDE, two_monitors(), MONITORS),
    "two-monitors-factor-2": Run(WIDE, two_monitors(), MONITORS, {"QT_SCALE_FACTOR": "2"}),
    "mutter": Run(SCREEN, framed_after_mapping(SCREEN), manager="mutter"),
    "mutter-wayland": Run(SCREEN, framed_after_mapping(SCREEN), manager="mutter-wayland"),
}


def test():
    options = harness.parser(__doc__)
    options.add_argument("run", choices=RUNS)
    arguments = options.parse_args()
    run = RUNS[arguments.run]
    with harness.Desktop(arguments.artifacts, f"placement-{arguments.run}",
                         run.screen[2:], run.manager) as desktop:
        for monitor in run.monitors:
            desktop.tool("xrandr", "--setmonitor", *monitor.split())
        if run.resources:
            desktop.set_resources(run.resources)
        run.window_manager(desktop)
        places = Places()
        try:
            program = desktop.start(arguments.program, "de_DE.UTF-8",
                                    environment=run.environment)
            harness.run_cases(run.cases, Context(program, places))
        finally:
            places.close()


if __name__ == "__main__":
    harness.main(test)
