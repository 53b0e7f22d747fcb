# SPDX-License-Identifier: MIT
"""The window and both boxes centred on the screen, frame included, to a
pixel, when Qt scales them: by QT_SCALE_FACTOR, or by the X resource Xft.dpi
(the desktop's font resolution, from which Qt takes its scale). The window
manager announces the frame in the screen's pixels, and Qt places windows at
whole pixels of its own, which at a scale of 1.5 are too coarse for that."""

from dataclasses import dataclass

import harness
from harness import Close

def expect_centred(desktop, window, what):
    right, down = desktop.centre_offset(window)
    print(f"     {what} {right:g} px right and {down:g} px down of the middle")
    # Half a pixel is what an odd difference between the sizes leaves, and at a scale of 1.5 Qt
    # and its size hints round a box's width apart by a pixel, now one way, now the other.
    if abs(right) > 1 or abs(down) > 1:
        raise AssertionError(f"{what} is {right:g} px right and {down:g} px down of the "
                             f"screen's middle, at {desktop.frame_geometry(window)} with its "
                             "frame")


@dataclass
class WindowCentred:
    name: str

    def run(self, context):
        expect_centred(context.desktop, context.program.window, "the window")


@dataclass
class BoxCentred:
    """Opens a box with `keys`, expects it centred and closes it with Escape."""

    name: str
    keys: tuple

    def run(self, context):
        program = context.program
        context.desktop.key(*self.keys)
        box = program.wait_box()
        expect_centred(context.desktop, box.window, "the box")
        context.desktop.key("Escape")
        program.wait_ready()


CASES = [
    WindowCentred("the window centred with its frame"),
    BoxCentred("the error box centred with its frame", ("alt+b",)),
    BoxCentred("the about box centred with its frame", harness.TO_INFORMATION + ("space",)),
    Close("Alt+S ends the program with exit code 0", "alt+s"),
]

# Each scale: the program's environment and the display's X resources.
RUNS = {
    "factor-1.5": ({"QT_SCALE_FACTOR": "1.5"}, {}),
    "factor-2": ({"QT_SCALE_FACTOR": "2"}, {}),
    "dpi-120": ({}, {"Xft.dpi": 120}),
    "dpi-144": ({}, {"Xft.dpi": 144}),
    "dpi-144-factor-1.5": ({"QT_SCALE_FACTOR": "1.5"}, {"Xft.dpi": 144}),
}


def test():
    options = harness.parser(__doc__)
    options.add_argument("scale", choices=RUNS)
    arguments = options.parse_args()
    environment, resources = RUNS[arguments.scale]
    # Room for the window at twice its size, and for the boxes.
    with harness.Desktop(arguments.artifacts, f"scaled-{arguments.scale}", (1920, 1080)) as desktop:
        if resources:
            desktop.set_resources(resources)
        program = desktop.start(arguments.program, "de_DE.UTF-8", environment=environment)
        harness.run_cases(CASES, harness.Context(program))


if __name__ == "__main__":
    harness.main(test)
