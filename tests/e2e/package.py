# SPDX-License-Identifier: MIT
"""The program as the Debian package installs it: packed from the build,
unpacked into a scratch root and started from there, it shows its window
with its icon and the X11 class its menu entry names, and titles its error
box with its installed file's name."""

import configparser
import subprocess
import tempfile
from pathlib import Path

import harness
from harness import Close, Shown


def error_box_caption(context):
    # The focus starts in the empty side a, which the calculation rejects.
    context.desktop.key("alt+b")
    caption = context.program.wait_box().caption
    context.desktop.key("Return")
    context.program.wait_ready()
    return caption


def cases(root):
    """The cases, for the package unpacked into `root`."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.read(root / "usr" / "share" / "applications" / "org.example.Orvelkan.desktop",
               encoding="utf-8")
    return [
        Shown("the window shows, captioned",
              lambda context: context.desktop.window_property(context.program.window,
                                                              "_NET_WM_NAME"),
              harness.CAPTION),
        Shown("the window icon, 32 x 32",
              lambda context: context.desktop.icon_size(context.program.window), (32, 32)),
        # WM_CLASS holds the instance name, then the class that X11 shells match.
        Shown("the window's X11 class: the menu entry's StartupWMClass",
              lambda context: context.desktop.window_property(context.program.window,
                                                              "WM_CLASS")[1],
              entry.get("Desktop Entry", "StartupWMClass", fallback=None)),
        Shown("the error box's caption: the installed file's title", error_box_caption,
              "orvelkan"),
        Close("Alt+F4 ends it with exit code 0", "alt+F4"),
    ]


def test():
    options = harness.parser(__doc__, program=False)
    options.add_argument("--build", type=Path, default=harness.ROOT / "build",
                         help="the build folder to pack (default: %(default)s)")
    arguments = options.parse_args()
    with tempfile.TemporaryDirectory() as scratch, \
            harness.Desktop(arguments.artifacts, "package") as desktop:
        unpacked = Path(subprocess.run(
            [harness.ROOT / "packaging" / "tests" / "extract-deb", arguments.build, scratch],
            check=True, stdout=subprocess.PIPE, text=True, timeout=120).stdout.strip())
        program = desktop.start(unpacked / "usr" / "bin" / "orvelkan", "de_DE.UTF-8")
        print(f"     {desktop.screenshot(program.window, 'package-window')}")
        harness.run_cases(cases(unpacked), harness.Context(program))


if __name__ == "__main__":
    harness.main(test)
