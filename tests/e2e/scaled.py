# SPDX-License-Identifier: MIT
"""The window and both boxes centred on the screen, frame included, to a
pixel, when Qt scales them: by QT_SCALE_FACTOR, or by the X resource Xft.dpi
(the desktop's font resolution, from which Qt takes its scale). The window
manager announces the frame in the screen's pixels, and Qt places windows at
whole pixels of its own, which at a scale of 1.5 are too coarse for that.

Over AT-SPI every control is where it is drawn, in the screen's pixels: the
window's extents are its client area as the X server has it, each control's
are its place at scale 1 times the ratio, the object at the drawn middle of
each control is that control, in window coordinates too, the offset at the
drawn middle of each character of a field, and at the edges of its box, is
that character's, and the characters' boxes tile."""

from dataclasses import dataclass

from gi.repository import GLib

import harness
from harness import Close

# What side a holds while the places of its characters are compared.
DIGITS = "3456"


def expect_centred(desktop, window, what):
    right, down = desktop.centre_offset(window)
    print(f"     {what} {right:g} px right and {down:g} px down of the middle")
    # Half a pixel is what an odd difference between the sizes leaves.
    if abs(right) > 1 or abs(down) > 1:
        raise AssertionError(f"{what} is {right:g} px right and {down:g} px down of the "
                             f"screen's middle, at {desktop.frame_geometry(window)} with its "
                             "frame")


def atspi():
    import pyatspi

    return pyatspi


def extents(accessible):
    found = accessible.queryComponent().getExtents(atspi().DESKTOP_COORDS)
    return found.x, found.y, found.width, found.height


def relative(rect, origin):
    return rect[0] - origin[0], rect[1] - origin[1], rect[2], rect[3]


@dataclass
class Places:
    """Where the controls and the characters of side a are, from the window's
    top-left, at scale 1."""

    controls: dict
    characters: list


def places_at_scale_1(desktop, executable):
    """Starts the program unscaled, types the digits into side a, reads the
    places, and ends it."""
    program = desktop.start(executable, "de_DE.UTF-8")
    try:
        desktop.type(DIGITS)
        harness.wait_for_value(lambda: program.text(harness.SEITE_A), DIGITS, "the digits in side a")
        origin = desktop.window_geometry(program.window)
        text = program.controls[harness.SEITE_A].queryText()
        return Places(
            {name: relative(extents(control), origin) for name, control in program.controls.items()},
            [relative(tuple(text.getCharacterExtents(i, atspi().DESKTOP_COORDS)), origin)
             for i in range(len(DIGITS))])
    finally:
        program.process.terminate()
        program.wait_exit()


def drawn(rect, origin, ratio):
    """Where a rectangle placed at scale 1 is drawn at `ratio`, each edge in
    the screen's pixels (halves included)."""
    left, top = origin[0] + rect[0] * ratio, origin[1] + rect[1] * ratio
    return left, top, origin[0] + (rect[0] + rect[2]) * ratio, origin[1] + (rect[1] + rect[3]) * ratio


def expect_within_a_pixel(actual, edges, what):
    found = (actual[0], actual[1], actual[0] + actual[2], actual[1] + actual[3])
    if any(abs(a - e) > 1 for a, e in zip(found, edges)):
        raise AssertionError(f"{what}: AT-SPI has its edges at {found}, drawn at "
                             f"{tuple(round(e, 1) for e in edges)}")


def middle(edges):
    return int((edges[0] + edges[2]) / 2), int((edges[1] + edges[3]) / 2)


@dataclass
class WhereDrawn:
    """The window's extents are its client area; each control's, and the
    object and the offset at a drawn middle, are where the control and the
    character are drawn."""

    name: str
    places: Places
    ratio: float

    def run(self, context):
        program, desktop = context.program, context.desktop
        geometry = desktop.window_geometry(program.window)
        expect_within_a_pixel(extents(program.form),
                              (geometry[0], geometry[1], geometry[0] + geometry[2],
                               geometry[1] + geometry[3]), "the window")
        form = program.form.queryComponent()
        for name, place in self.places.controls.items():
            edges = drawn(place, geometry, self.ratio)
            expect_within_a_pixel(extents(program.controls[name]), edges, name)
            found = form.getAccessibleAtPoint(*middle(edges), atspi().DESKTOP_COORDS)
            harness.expect_equal(found.name if found else None, name,
                                 f"the object at the drawn middle of {name}")
            # The same from the window's top-left, as Orca 48 and later ask.
            x, y = middle(edges)
            in_window = program.controls[name].queryComponent().getExtents(
                atspi().WINDOW_COORDS)
            expect_within_a_pixel((in_window.x + geometry[0], in_window.y + geometry[1],
                                   in_window.width, in_window.height), edges,
                                  f"{name} in window coordinates")
            found = form.getAccessibleAtPoint(x - geometry[0], y - geometry[1],
                                              atspi().WINDOW_COORDS)
            harness.expect_equal(found.name if found else None, name,
                                 f"the object at the drawn middle of {name}, in window coordinates")
        desktop.type(DIGITS)
        harness.wait_for_value(lambda: program.text(harness.SEITE_A), DIGITS, "the digits in side a")
        text = program.controls[harness.SEITE_A].queryText()
        right = None
        for offset, place in enumerate(self.places.characters):
            edges = drawn(place, geometry, self.ratio)
            box = tuple(text.getCharacterExtents(offset, atspi().DESKTOP_COORDS))
            expect_within_a_pixel(box, edges, f"character {offset} of side a")
            harness.expect_equal(text.getOffsetAtPoint(*middle(edges), atspi().DESKTOP_COORDS),
                                 offset, f"the offset at the drawn middle of character {offset}")
            # The box holds the character's offset to its edges, and the boxes tile.
            y = box[1] + box[3] // 2
            harness.expect_equal([text.getOffsetAtPoint(x, y, atspi().DESKTOP_COORDS)
                                  for x in (box[0], box[0] + box[2] - 1)], [offset] * 2,
                                 f"the offsets at the edges of character {offset}'s box {box}")
            if right is not None:
                harness.expect_equal(box[0], right, f"where character {offset}'s box starts")
            right = box[0] + box[2]
        desktop.key("ctrl+a", "BackSpace")
        harness.wait_for_value(lambda: program.text(harness.SEITE_A), "", "side a emptied")


@dataclass
class WindowCentred:
    name: str

    def run(self, context):
        expect_centred(context.desktop, context.program.window, "the window")


@dataclass
class BoxCentred:
    """Opens a box with `keys`, expects it where it is drawn over AT-SPI and
    centred, and closes it with Escape."""

    name: str
    keys: tuple

    def run(self, context):
        program = context.program
        context.desktop.key(*self.keys)
        box = program.wait_box()
        # Its extents are its client area, and its button is found where it is.
        left, top, width, height = context.desktop.window_geometry(box.window)
        expect_within_a_pixel(extents(box.accessible), (left, top, left + width, top + height),
                              "the box")
        ok = extents(box.button("OK"))
        found = box.accessible.queryComponent().getAccessibleAtPoint(
            ok[0] + ok[2] // 2, ok[1] + ok[3] // 2, atspi().DESKTOP_COORDS)
        harness.expect_equal(found.name if found else None, "OK", "the object at OK's middle")
        if not harness.inside(ok, (left, top, width, height)):
            raise AssertionError(f"OK at {ok} is not inside the box at {(left, top, width, height)}")
        expect_centred(context.desktop, box.window, "the box")
        context.desktop.key("Escape")
        program.wait_ready()


@dataclass
class MenuWhereDrawn:
    """The context menu of side a (a right click into it, Down to its first
    item): a screen reader meets it through the focus, since no popup is
    among the application's children. Its extents are its window on the X
    server, each item lies inside it and is found at its own middle."""

    name: str

    def run(self, context):
        program, desktop = context.program, context.desktop
        focused = []

        def heard(event):
            if (event.host_application
                    and event.host_application.get_process_id() == program.pid
                    and event.detail1 == 1 and event.source.getRole() == atspi().ROLE_MENU_ITEM):
                focused.append(event.source)

        atspi().Registry.registerEventListener(heard, "object:state-changed:focused")
        try:
            x, y, width, height = extents(program.controls[harness.SEITE_A])
            desktop.tool("xdotool", "mousemove", x + width // 2, y + height // 2, "click", "3")
            window = harness.wait_until(
                lambda: next((w for w in desktop.windows_of(program.pid) if w != program.window),
                             None), "the context menu's window")
            desktop.key("Down")

            def item():
                context_ = GLib.MainContext.default()
                while context_.pending():
                    context_.iteration(False)
                return focused[-1] if focused else None

            menu = harness.wait_until(item, "the focus on the menu's first item").parent
        finally:
            atspi().Registry.deregisterEventListener(heard, "object:state-changed:focused")
        left, top, width, height = desktop.window_geometry(window)
        expect_within_a_pixel(extents(menu), (left, top, left + width, top + height), "the menu")
        items = [child for child in harness.children(menu) if child.name]
        for child in items:
            place = extents(child)
            if not harness.inside(place, (left, top, width, height)):
                raise AssertionError(f"{child.name!r} at {place} is not inside the menu at "
                                     f"{(left, top, width, height)}")
            found = menu.queryComponent().getAccessibleAtPoint(
                place[0] + place[2] // 2, place[1] + place[3] // 2, atspi().DESKTOP_COORDS)
            harness.expect_equal(found.name if found else None, child.name,
                                 f"the object at the middle of {child.name!r}")
        desktop.key("Escape")
        harness.wait_until(lambda: desktop.windows_of(program.pid) == [program.window],
                           "the menu closed")


def cases(places, ratio):
    return [
        WindowCentred("the window centred with its frame"),
        WhereDrawn("the controls and characters where drawn, over AT-SPI", places, ratio),
        MenuWhereDrawn("the context menu where drawn, over AT-SPI"),
        BoxCentred("the error box centred with its frame", ("alt+b",)),
        BoxCentred("the about box centred with its frame", harness.TO_INFORMATION + ("space",)),
        Close("Alt+S ends the program with exit code 0", "alt+s"),
    ]


# Each scale: the program's environment, the display's X resources and the
# ratio Qt draws at.
RUNS = {
    "factor-1": ({}, {}, 1),
    "factor-1.5": ({"QT_SCALE_FACTOR": "1.5"}, {}, 1.5),
    "factor-2": ({"QT_SCALE_FACTOR": "2"}, {}, 2),
    "dpi-120": ({}, {"Xft.dpi": 120}, 1.25),
    "dpi-144": ({}, {"Xft.dpi": 144}, 1.5),
    "dpi-144-factor-1.5": ({"QT_SCALE_FACTOR": "1.5"}, {"Xft.dpi": 144}, 2.25),
}


def test():
    options = harness.parser(__doc__)
    options.add_argument("scale", choices=RUNS)
    arguments = options.parse_args()
    environment, resources, ratio = RUNS[arguments.scale]
    # Room for the window at twice its size, and for the boxes.
    with harness.Desktop(arguments.artifacts, f"scaled-{arguments.scale}", (1920, 1080)) as desktop:
        places = places_at_scale_1(desktop, arguments.program)
        if resources:
            desktop.set_resources(resources)
        program = desktop.start(arguments.program, "de_DE.UTF-8", environment=environment)
        harness.run_cases(cases(places, ratio), harness.Context(program))


if __name__ == "__main__":
    harness.main(test)
