# SPDX-License-Identifier: MIT
"""The program as the Debian package installs it: packed from the build,
unpacked into a scratch root and started from there, it shows its window
with its icon and the X11 class its menu entry names, and titles its error
box with its installed file's name. It runs with only the fonts of the
packages it depends on, as on a minimal system, whose sans font, which the
message boxes use, must be no typewriter face."""

import configparser
import os
import subprocess
import tempfile
from pathlib import Path

import harness
from harness import Close, Shown


FONT_SUFFIXES = (".ttf", ".otf", ".t1", ".pfb")


def package_fonts(deb, folder):
    """A fontconfig configuration that offers only the fonts of the packages
    `deb` depends on, with the system's matching rules."""
    depends = subprocess.run(["dpkg-deb", "--field", deb, "Depends"], check=True,
                             stdout=subprocess.PIPE, text=True, timeout=60).stdout
    names = sorted({choice.split()[0] for dependency in depends.split(",")
                    for choice in dependency.split("|") if choice.strip()})
    fonts = folder / "fonts"
    fonts.mkdir()
    for name in names:
        listed = subprocess.run(["dpkg-query", "--listfiles", name], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, timeout=60)
        for index, path in enumerate(listed.stdout.splitlines()):
            if path.endswith(FONT_SUFFIXES) and os.path.isfile(path):
                (fonts / f"{name}-{index}-{Path(path).name}").symlink_to(path)
    configuration = folder / "fonts.conf"
    configuration.write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{fonts}</dir>
  <cachedir>{folder / "font-cache"}</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
""", encoding="utf-8")
    return configuration


def desktop_sans_font(_context):
    """"proportional", or the typewriter face that fontconfig gives for the
    family Qt asks for when the desktop names none."""
    family, spacing = subprocess.run(
        ["fc-match", "--format", "%{family[0]}|%{spacing}", "Sans Serif"], check=True,
        stdout=subprocess.PIPE, text=True, timeout=60).stdout.split("|")
    # fontconfig's spacing: 100 monospace, 110 character cells; none for proportional.
    return f"{family}, spacing {spacing}" if spacing in ("100", "110") else "proportional"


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
        Shown("the desktop's sans font among the package's fonts: proportional",
              desktop_sans_font, "proportional"),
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
        os.environ["FONTCONFIG_FILE"] = str(package_fonts(next(Path(scratch).glob("*.deb")),
                                                          Path(scratch)))
        program = desktop.start(unpacked / "usr" / "bin" / "orvelkan", "de_DE.UTF-8")
        print(f"     {desktop.screenshot(program.window, 'package-window')}")
        harness.run_cases(cases(unpacked), harness.Context(program))


if __name__ == "__main__":
    harness.main(test)
