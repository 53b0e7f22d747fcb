# SPDX-License-Identifier: MIT
"""The window and its boxes on screens smaller than the window was drawn for:
the about box wraps only the lines longer than half the screen's width, and
the window's and the boxes' caption bars stay on the screen."""

from dataclasses import dataclass

import harness
from harness import Close, Shown

@dataclass
class CaptionBarOnScreen:
    """The window's frame has its top-left corner, and so its caption bar, on
    the screen, though the window is taller than the screen."""

    name: str

    def run(self, context):
        left, top, width, height = context.desktop.frame_geometry(context.program.window)
        screen_width, screen_height = context.desktop.screen_size()
        if not (0 <= left < screen_width and 0 <= top < screen_height):
            raise AssertionError(f"the window's frame is at {left}, {top} ({width} x {height}), "
                                 f"its caption bar off the {screen_width} x {screen_height} "
                                 "screen")


@dataclass
class BoxOnScreen:
    """Opens a box with `keys`, expects it within the screen with its OK button
    and, unless None, its text to read `text`; closes it with Escape."""

    name: str
    keys: tuple
    text: str | None = None

    def run(self, context):
        program = context.program
        context.desktop.key(*self.keys)
        box = program.wait_box()
        context.desktop.expect_on_screen(box)
        if self.text is not None:
            harness.expect_equal(box.text, self.text, "the box's text")
        context.desktop.key("Escape")
        program.wait_ready()


EMPTY_SIDE = "'' ist kein gültiger Integerwert."

RUNS = {
    "640x480": ((640, 480), [
        Shown("the window centred with its frame",
              lambda context: context.desktop.off_centre(context.program.window), (0, 0)),
        # Its second line, the longest, is shorter than 320 pixels.
        BoxOnScreen("the about box with its lines unwrapped", harness.TO_INFORMATION + ("space",),
                    "\n".join(harness.ABOUT_LINES)),
        BoxOnScreen("the error box", ("alt+b",), EMPTY_SIDE),
        Close("Alt+S ends the program with exit code 0", "alt+s"),
    ]),
    "320x240": ((320, 240), [
        CaptionBarOnScreen("the window's caption bar on the screen"),
        BoxOnScreen("the error box within the screen", ("alt+b",)),
        BoxOnScreen("the about box within the screen", harness.TO_INFORMATION + ("space",)),
        Close("Alt+S ends the program with exit code 0", "alt+s"),
    ]),
}


def test():
    options = harness.parser(__doc__)
    options.add_argument("screen", choices=RUNS)
    arguments = options.parse_args()
    size, cases = RUNS[arguments.screen]
    with harness.Desktop(arguments.artifacts, f"screens-{arguments.screen}", size) as desktop:
        program = desktop.start(arguments.program, "de_DE.UTF-8")
        harness.run_cases(cases, harness.Context(program))


if __name__ == "__main__":
    harness.main(test)
