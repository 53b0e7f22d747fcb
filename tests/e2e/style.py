# SPDX-License-Identifier: MIT
"""The window under one of the Qt styles, held against a plain Qt window built
from the same form description with Qt's own controls, under the same style:
the same controls at the same places, each in the same colours of face,
caption and frame, its caption beginning at the same place. Where the design
fixes a colour (the labels' and the fields' black, the heading's navy and
bevel) the window keeps it on a light palette and takes the theme's on a dark
one (theme.py and the widget tests check those); the group boxes draw their
own frame line through the caption, so only their captions' colour is held
against Qt's."""

import os
import tempfile

import harness

# What antialiasing leaves between two drawings of a colour, in any channel:
# the thinnest strokes cover no pixel whole, and a trace of the face stays in
# them.
ANTIALIASING = 12
DESIGNED_TEXT = (0, 0, 0)
DESIGNED_HEADING = (0, 0, 128)
# The fields the test writes into; the others stay empty.
TYPED = {harness.SEITE_A: "3", harness.SEITE_B: "4"}


def frame_ring(screen, box):
    """The pixels within two of the rectangle's edges."""
    x, y, width, height = box
    return (screen.area(x, y, width, 2) + screen.area(x, y + height - 2, width, 2) +
            screen.area(x, y + 2, 2, height - 4) + screen.area(x + width - 2, y + 2, 2, height - 4))


def caption_left(screen, area, face, ink):
    """How far into `area` (left, top, width, height) the caption begins: its
    first column with a pixel at least halfway from the face to the ink; None
    where there is no caption."""
    x, y, width, height = area
    halfway = (harness.contrast(ink, face) + 1) / 2
    if halfway <= 1:
        return None
    return next(column for column in range(width)
                if any(harness.contrast(pixel, face) >= halfway
                       for pixel in screen.area(x + column, y, 1, height)))


def looks(screen, role, name, box):
    """The control's face, the inks of its caption and frame and where the
    caption begins; None for a part that it has not, or that is not compared."""
    x, y, width, height = box
    whole = screen.area(*box)
    face = harness.face(whole)
    if role == "panel":  # a group box, its caption on its top edge
        caption = screen.area(x, y, width, min(height, 16))
        return {"face": face, "caption": harness.ink(caption, harness.face(caption)),
                "frame": None, "caption at": None}
    if role == "label" and name != harness.CAPTION:
        ink = harness.ink(whole, face)
        return {"face": face, "caption": ink, "frame": None,
                "caption at": caption_left(screen, box, face, ink)}
    inner = (x + 3, y + 3, width - 6, height - 6)
    ink = harness.ink(screen.area(*inner), face)
    return {"face": face, "caption": ink, "frame": harness.ink(frame_ring(screen, box), face),
            "caption at": caption_left(screen, inner, face, ink)}


def drawn(desktop, executable, environment, name):
    """Starts `executable`, writes the sides, grabs the screen and closes it
    again: each control by role, name and place in the window (the units
    repeat), with its looks, and the window's own face."""
    desktop.tool("xdotool", "mousemove", 0, 0)  # hovering over no control
    program = desktop.start(executable, "C.UTF-8", environment=environment)
    harness.wait_for_value(program.focus, harness.SEITE_A, f"the focus in {name}")
    # Through the accessibility bus rather than keys: the focus stays where it is, so that no
    # style's fading of a focus frame is caught half way.
    for field, text in TYPED.items():
        program.controls[field].queryEditableText().setTextContents(text)
    harness.wait_for_value(lambda: {field: program.text(field) for field in TYPED}, TYPED,
                           f"the sides in {name}")
    print(f"     {desktop.screenshot(program.window, name)}")
    screen = harness.Picture(desktop.grab("root", name))
    left, top, width, height = desktop.window_geometry(program.window)
    atspi = harness._atspi()
    controls = {}
    for child in harness.descendants(program.form):
        role = harness.role(child)
        if role not in ("label", "text", "push button", "panel"):
            continue
        box = child.queryComponent().getExtents(atspi.DESKTOP_COORDS)
        place = f"{box.x - left}, {box.y - top}, {box.width} x {box.height}"
        controls[f"{role} {child.name!r} at {place}"] = (
            role, child.name, looks(screen, role, child.name, (box.x, box.y, box.width,
                                                                box.height)))
    window_face = harness.face(screen.area(left, top, width, height))
    # Ended before the next window starts, so that it covers none of it.
    program.process.terminate()
    program.wait_exit()
    return controls, window_face


def designed(role, name, dark):
    """The caption and frame colours the design fixes for a control, where
    it fixes them: on a light palette only; on a dark one the heading's
    lighter blue and raised bevel are the window's own."""
    if role == "label" and name == harness.CAPTION:
        return {"caption": None, "frame": None} if dark else {"caption": DESIGNED_HEADING}
    if dark:
        return {}
    if role == "label" or (role == "text" and name in TYPED):
        return {"caption": DESIGNED_TEXT}
    return {}


def near(part, a, b):
    if part == "caption at":
        return abs(a - b) <= 1
    return max(abs(p - q) for p, q in zip(a, b)) <= ANTIALIASING


def test():
    options = harness.parser(__doc__)
    options.add_argument("style", help="the style's name, as QT_STYLE_OVERRIDE takes it")
    options.add_argument("--platform-theme", help="QT_QPA_PLATFORMTHEME, the desktop's theme")
    options.add_argument("--gtk-theme", help="GTK_THEME, GTK's theme that the GTK platform theme "
                         "reads the controls' colours from")
    options.add_argument("--qt-window", required=True,
                         help="the form description built with Qt's own controls")
    arguments = options.parse_args()
    # GTK's accessibility bridge, which the GTK platform theme loads beside Qt's own, stays off:
    # with both on the bus, this test's AT-SPI client hangs in libatspi.
    environment = {"QT_STYLE_OVERRIDE": arguments.style, "NO_AT_BRIDGE": "1"}
    if arguments.platform_theme:
        environment["QT_QPA_PLATFORMTHEME"] = arguments.platform_theme
    if arguments.gtk_theme:
        environment["GTK_THEME"] = arguments.gtk_theme
    name = f"style-{arguments.style.lower()}"
    # The desktop's settings are its own, not those of the user running the test.
    with tempfile.TemporaryDirectory(prefix="orvelkan-home-") as home, \
            harness.Desktop(arguments.artifacts, name) as desktop:
        os.environ.pop("XDG_CONFIG_HOME", None)
        environment["HOME"] = home
        program, program_face = drawn(desktop, arguments.program, environment, name)
        qt, qt_face = drawn(desktop, arguments.qt_window, environment, f"{name}-qt")

        harness.expect_equal(sorted(program), sorted(qt), "the controls and their places")
        names = {control_name for _, control_name, _ in program.values()}
        harness.expect_equal(names >= {harness.CAPTION, *harness.FIELDS, *harness.BUTTONS}, True,
                             f"the heading, fields and buttons among the controls ({names})")
        harness.expect_equal(program_face, qt_face, "the window's face")
        # The palette is dark where the window's face is darker than its text.
        group_caption = next(shown["caption"] for role, _, shown in qt.values() if role == "panel")
        dark = harness.luminance(qt_face) < harness.luminance(group_caption)
        print(f"     {arguments.style}: a {'dark' if dark else 'light'} palette")

        wrong = []
        for control, (role, control_name, shown) in sorted(program.items()):
            wanted = {**qt[control][2], **designed(role, control_name, dark)}
            for part, value in wanted.items():
                if value is not None and not near(part, shown[part], value):
                    wrong.append(f"{control}: {part} {shown[part]}, wanted {value}")
        if wrong:
            raise AssertionError("drawn unlike Qt's controls:\n  " + "\n  ".join(wrong))
        print(f"     {len(program)} controls drawn as Qt's")


if __name__ == "__main__":
    harness.main(test)
