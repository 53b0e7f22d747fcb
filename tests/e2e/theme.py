# SPDX-License-Identifier: MIT
"""The program under a dark colour scheme chosen as KDE Plasma chooses it: the
session says it is KDE's, and ~/.config/kdeglobals holds Breeze Dark's
colours, which Qt reads at start. The window takes the scheme's faces, and
every text on it, the results included, stands out from its face by at least
4.5 : 1 on the screen."""

import os
import tempfile
from pathlib import Path

import harness

# Breeze Dark's colours, as Plasma writes them into kdeglobals.
KDEGLOBALS = """\
[General]
ColorScheme=BreezeDark

[Colors:Button]
BackgroundNormal=41,44,48
ForegroundNormal=252,252,252

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252

[Colors:View]
BackgroundNormal=20,22,24
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177

[Colors:Window]
BackgroundNormal=32,35,38
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
"""
WINDOW_FACE = (32, 35, 38)


def ink_contrast(pixels):
    """The face is the colour most of the pixels have; the ink the one that
    stands out most from it."""
    face = harness.face(pixels)
    ink = harness.ink(pixels, face)
    return harness.contrast(ink, face), ink


def texts(program):
    """The window's texts by accessible name, each with the area inside its
    frame."""
    atspi = harness._atspi()
    found = {}
    for child in harness.descendants(program.form):
        if harness.role(child) in ("label", "text", "push button") and child.name:
            box = child.queryComponent().getExtents(atspi.DESKTOP_COORDS)
            inset = 0 if harness.role(child) == "label" and child.name != harness.CAPTION else 3
            # The units repeat: each is told by where it is.
            name = f"{harness.role(child)} {child.name!r} at {box.x}, {box.y}"
            found[name] = (box.x + inset, box.y + inset, box.width - 2 * inset,
                           box.height - 2 * inset)
    return found


def test():
    arguments = harness.parser(__doc__).parse_args()
    with tempfile.TemporaryDirectory(prefix="orvelkan-home-") as home, \
            harness.Desktop(arguments.artifacts, "theme") as desktop:
        (Path(home) / ".config").mkdir()
        (Path(home) / ".config" / "kdeglobals").write_text(KDEGLOBALS)
        os.environ.pop("XDG_CONFIG_HOME", None)
        os.environ.update(HOME=home, XDG_CURRENT_DESKTOP="KDE", KDE_SESSION_VERSION="5",
                          KDE_FULL_SESSION="true")
        program = desktop.start(arguments.program, "de_DE.UTF-8")
        program.set_field(harness.SEITE_A, "3")
        program.set_field(harness.SEITE_B, "4")
        desktop.key("alt+b")
        harness.wait_for_value(lambda: program.text(harness.DIAGONALE), "5", "the results")
        print(f"     {desktop.screenshot(program.window, 'theme-breeze-dark')}")

        screen = harness.Picture(desktop.grab("root", "the screen"))
        x, y, _, _ = desktop.window_geometry(program.window)
        harness.expect_equal(screen.pixel(x + 4, y + 4), WINDOW_FACE, "the window's face")
        shown = texts(program)
        # The heading, each field with its label, the units and the buttons.
        expected = 1 + 2 * len(harness.FIELDS) + len(harness.UNITS) + len(harness.BUTTONS)
        harness.expect_equal(len(shown), expected, f"the texts found ({sorted(shown)})")
        for name, area in shown.items():
            ratio, ink = ink_contrast(screen.area(*area))
            print(f"     {name}: {ratio:.1f} : 1")
            if ratio < 4.5:
                raise AssertionError(f"{name}: contrast {ratio:.2f} : 1, ink {ink}")
        heading = next(area for name, area in shown.items() if repr(harness.CAPTION) in name)
        _, heading = ink_contrast(screen.area(*heading))
        harness.expect_equal(heading[2] > max(heading[:2]), True, f"the heading blue ({heading})")


if __name__ == "__main__":
    harness.main(test)
