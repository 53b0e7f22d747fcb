# SPDX-License-Identifier: MIT
"""The main window as the window system shows it: caption, size, place,
border, icon, the focus at start and its order, and Alt+F4 ending the
program."""

from dataclasses import dataclass

import harness
from harness import Shown

# The id of the startup sequence a launcher began, or on Wayland its activation token; with no
# time in it, so that the window manager lets the window take the focus as ever.
STARTUP_ID = "orvelkan-launcher-1"


def offered(action):
    """Whether the window manager offers the action for the window."""
    return lambda context: action in context.desktop.window_property(
        context.program.window, "_NET_WM_ALLOWED_ACTIONS")


@dataclass
class FocusOrder:
    name: str
    key: str
    order: tuple

    def run(self, context):
        program = context.program
        harness.expect_equal(program.focus(), self.order[0], "the focus before the first key")
        for following in self.order[1:] + self.order[:1]:
            context.desktop.key(self.key)
            harness.wait_for_value(program.focus, following, f"{self.key} to reach {following}")


@dataclass
class StaysPut:
    """Moves the window off the centre, as a user drags it, then minimises and
    restores it: it comes back where it was put."""

    name: str
    place: tuple

    def run(self, context):
        desktop, program = context.desktop, context.program
        desktop.tool("xdotool", "windowmove", program.window, *self.place)
        harness.wait_for_value(lambda: desktop.window_geometry(program.window)[:2], self.place,
                               "the window to move")
        desktop.tool("xdotool", "windowminimize", program.window)
        # Iconic, as ICCCM says; mutter keeps a minimised window mapped.
        harness.wait_until(lambda: "Iconic" in desktop.tool("xprop", "-id", program.window,
                                                            "WM_STATE"),
                           "the window to be minimised")
        desktop.tool("xdotool", "windowactivate", program.window)
        program.wait_ready()
        # A key typed and shown: the program has handled the restoring too.
        desktop.key("7")
        harness.wait_for_value(lambda: program.text(harness.SEITE_A), "7", "side a to show the key")
        desktop.key("BackSpace")
        harness.expect_equal(desktop.window_geometry(program.window)[:2], self.place,
                             "the place after restoring")


def closing(context):
    context.desktop.close_window(context.program.window)
    return context.program.wait_exit()


@dataclass
class Screenshot:
    name: str
    file: str

    def run(self, context):
        print(f"     {context.desktop.screenshot(context.program.window, self.file)}")


CASES = [
    Shown("caption (_NET_WM_NAME)",
          lambda context: context.desktop.window_property(context.program.window,
                                                          "_NET_WM_NAME"),
          harness.CAPTION),
    Shown("client area",
          lambda context: harness.client_area(context.desktop, context.program.window),
          harness.DESIGNED_CLIENT_AREA),
    Shown("centred on the screen with its frame, to a pixel",
          lambda context: context.desktop.off_centre(context.program.window), (0, 0)),
    Shown("the taskbar entry named by the title (WM_ICON_NAME, ICCCM's Latin-1 STRING, and "
          "_NET_WM_ICON_NAME)",
          lambda context: tuple(context.desktop.window_property(context.program.window, name)
                                for name in ("WM_ICON_NAME", "_NET_WM_ICON_NAME"))
          + (context.desktop.property_type(context.program.window, "WM_ICON_NAME"),),
          ("orvelkan", "orvelkan", "STRING")),
    Shown("a fixed size: no resizing offered", offered("_NET_WM_ACTION_RESIZE"), False),
    Shown("minimising offered", offered("_NET_WM_ACTION_MINIMIZE"), True),
    Shown("the launcher's startup sequence named on the window (_NET_STARTUP_ID)",
          lambda context: context.desktop.window_property(context.program.window,
                                                          "_NET_STARTUP_ID"), STARTUP_ID),
    Shown("window icon, 32 x 32",
          lambda context: context.desktop.icon_size(context.program.window), (32, 32)),
    Shown("the focus at start", lambda context: context.program.focus(), harness.SEITE_A),
    Screenshot("screenshot", "window"),
    FocusOrder("Tab order, wrapping", "Tab", harness.FOCUS_ORDER),
    FocusOrder("Shift+Tab order, wrapping", "shift+Tab",
               harness.FOCUS_ORDER[:1] + harness.FOCUS_ORDER[:0:-1]),
    # Low enough for every window manager's title bar to stay on the screen, as mutter keeps it.
    StaysPut("minimised and restored, it stays where it was put", (40, 60)),
    Shown("the window manager's close (Alt+F4) ends it with exit code 0", closing, 0),
]


def test():
    arguments = harness.parser(__doc__, window_manager=True).parse_args()
    with harness.Desktop(arguments.artifacts, "window",
                         window_manager=arguments.window_manager) as desktop:
        # A launcher hands on its startup sequence on X11, its activation token on Wayland.
        variable = "DESKTOP_STARTUP_ID" if desktop.platform else "XDG_ACTIVATION_TOKEN"
        program = desktop.start(arguments.program, "de_DE.UTF-8", environment={variable: STARTUP_ID})
        harness.run_cases(CASES, harness.Context(program))


if __name__ == "__main__":
    harness.main(test)
