# SPDX-License-Identifier: MIT
"""Orca, Debian's screen reader, with speech and braille off. Reading (the
default): Orca reads the program while a user types "ab cd" into each side and
moves by words (Ctrl+Left, Ctrl+Right, Home, End) in every field: after each
field the program still answers over AT-SPI and a key still types. Orca reads
the word at the caret after each move, the text's end included; its log is
kept with the screenshots (orca-reading-debug.log), and it is read for what
Orca said of the error box: its text once. Mouse review (mouse-review): at a
scale of 2, Orca names the button drawn under the pointer
(orca-mouse-review-debug.log). Skipped where orca is not installed
(tests/e2e/CMakeLists.txt)."""

import json
import re
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

import harness
import scaled

TEXT = "ab cd"


def start_orca(desktop, prefs, log):
    """Starts Orca on the desktop's buses, waits until it is on the
    accessibility bus and returns its process."""
    orca = desktop.spawn(["orca", "--replace", "--user-prefs", prefs, "--disable", "speech",
                   "--disable", "braille", "--disable", "main-window", "--disable",
                   "splash-window", "--debug-file", log],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    import pyatspi

    harness.wait_until(lambda: any(app is not None and app.name.lower() == "orca"
                                   for app in pyatspi.Registry.getDesktop(0)),
                       "Orca on the accessibility bus")
    return orca


class Context(harness.Context):
    def expect_answering(self, name):
        """The program answers AT-SPI and a typed key arrives in the field."""
        program = self.program
        program.press(harness.SEITE_B)
        harness.wait_for_value(program.focus, harness.SEITE_B,
                               f"the focus in {harness.SEITE_B} after {name}")
        before = program.text(harness.SEITE_B)
        self.desktop.key("End", "x")
        harness.wait_for_value(lambda: program.text(harness.SEITE_B), before + "x",
                               f"a typed x after the moves in {name}")
        self.desktop.key("BackSpace")
        harness.wait_for_value(lambda: program.text(harness.SEITE_B), before, "Backspace")


@dataclass
class MoveByWords:
    """Clicks into the field, types "ab cd" over its text if it is editable,
    then goes to the end and moves a word at a time to the start
    (Ctrl+Left) and back to the end (Ctrl+Right), holding Ctrl while Orca
    reads each word, then to the start and the end (Home, End)."""

    name: str
    editable: bool

    def run(self, context):
        program = context.program
        program.press(self.name)
        harness.wait_for_value(program.focus, self.name, f"the focus in {self.name}")
        if self.editable:
            program.set_field(self.name, TEXT)
        text = program.controls[self.name].queryText()
        self.key(context, text, "End", text.characterCount)
        for key, more in (("Left", lambda: text.caretOffset > 0),
                          ("Right", lambda: text.caretOffset < text.characterCount)):
            while more():
                self.word(context, text, key)
        self.key(context, text, "Home", 0)
        self.key(context, text, "End", text.characterCount)
        context.expect_answering(self.name)

    def key(self, context, text, key, offset):
        context.desktop.key(key)
        harness.wait_for_value(lambda: text.caretOffset, offset, f"{key} in {self.name}")

    def word(self, context, text, key):
        """Ctrl+key with Ctrl held until the caret has moved, as a user holds
        it: Orca reads the word at the caret only when the last key it saw was
        a move by words, Ctrl down at its release."""
        before = text.caretOffset
        context.desktop.tool("xdotool", "keydown", "ctrl", "key", key)
        try:
            harness.wait_until(lambda: text.caretOffset != before,
                               f"Ctrl+{key} to move the caret in {self.name}")
        finally:
            context.desktop.tool("xdotool", "keyup", "ctrl")


@dataclass
class ErrorBox:
    """Opens the error box (Alt+B, side a holding "ab cd"), waits until Orca
    has said its button and closes it; how often Orca said its text is read
    once Orca has ended."""

    name: str
    log: Path

    def run(self, context):
        context.desktop.key("alt+b")
        context.program.wait_box()

        # Orca writes its log in blocks: each Shift pressed adds to it, until
        # the block that says the box's button is out.
        def said_the_button():
            context.desktop.key("shift")
            box = said_of_the_box(self.log)
            return box and any("OK" in line for line in box)

        harness.wait_until(said_the_button, "Orca to say the box's button")
        context.desktop.key("Escape")
        context.program.wait_ready()


def said_of_the_box(log):
    """What Orca said from the last time it announced an alert on; None
    before it has."""
    marker = "SPEECH OUTPUT: "
    said = [line.split(marker, 1)[1] for line in log.read_text(errors="replace").splitlines()
            if marker in line]
    start = max((i for i, line in enumerate(said) if line.startswith("'alert")), default=None)
    return None if start is None else said[start:]


def expect_said_once(log, text):
    """Orca's log, written out in full once Orca has ended, has it say the
    error box, then its text once, then its button."""
    box = said_of_the_box(log)
    if box is None:
        raise AssertionError("Orca never said the error box")
    end = next((i for i, line in enumerate(box) if "OK" in line), len(box))
    harness.expect_equal(sum(line.count(text) for line in box[:end + 1]), 1,
                         f"how often Orca said {text!r} of the box in {box[:end + 1]}")


def cases(log):
    return [MoveByWords(name, name in harness.SIDES) for name in harness.FIELDS] + [
        ErrorBox("the error box said by Orca", log)]


def switch_mouse_review_on(desktop):
    """Orca 49 and later keep mouse review off at start whatever their
    preferences say: they are asked through their own D-Bus service."""
    shown = desktop.tool("orca", "--version")
    major = re.search(r"(\d+)\.\d+", shown)
    if not major or int(major.group(1)) < 49:
        return
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    service = "org.gnome.Orca1.Service"

    def toggled():
        bus.call_sync(service, "/org/gnome/Orca1/Service/MousePresenter",
                      "org.gnome.Orca1.MousePresenter", "ToggleMouseReview",
                      GLib.Variant("(b)", (False,)), None, Gio.DBusCallFlags.NONE, -1, None)
        return True

    harness.wait_until(toggled, "Orca's D-Bus service to switch mouse review on")


def review_with_the_mouse(desktop, executable, prefs, log):
    """Orca's mouse review at a scale of 2: the pointer moved to the middle of
    "Berechnen" as drawn (its place at scale 1 times 2, from the window's
    top-left on the X server), Orca names the object under it "Berechnen".
    (Orca 43 logs "Object at", 48 "Object in" the window, with the name.)
    Orca's log is written out in blocks: the pointer goes on moving inside
    the button, a pixel at a time, until the block that names it is out."""
    places = scaled.places_at_scale_1(desktop, executable)
    # Mouse review on, from Orca's start, in its preferences.
    (Path(prefs) / "user-settings.conf").write_text(json.dumps({
        "general": {"enableMouseReview": True}, "pronunciations": {}, "keybindings": {},
        "profiles": {"default": {"profile": ["Default", "default"], "enableMouseReview": True,
                                 "pronunciations": {}, "keybindings": {}}}}))
    orca = start_orca(desktop, prefs, log)
    switch_mouse_review_on(desktop)
    program = desktop.start(executable, "de_DE.UTF-8", environment={"QT_SCALE_FACTOR": "2"})
    edges = scaled.drawn(places.controls[harness.BERECHNEN], desktop.window_geometry(program.window), 2)
    x, y = scaled.middle(edges)
    moves = iter(range(10**6))

    def named():
        desktop.tool("xdotool", "mousemove", x + next(moves) % 3, y)
        return any("MOUSE REVIEW: Object" in line and harness.BERECHNEN in line
                   for line in log.read_text(errors="replace").splitlines())

    try:
        harness.wait_until(named, "Orca's mouse review to name Berechnen")
    except AssertionError:
        orca.terminate()
        orca.wait(timeout=harness.DEADLINE)
        seen = [line for line in log.read_text(errors="replace").splitlines()
                if "MOUSE REVIEW: Object" in line]
        raise AssertionError(f"Orca's mouse review never named Berechnen at ({x}, {y}); "
                             f"it found {seen[-3:] or 'nothing'}") from None
    print(f"ok   Orca's mouse review names Berechnen under the pointer at ({x}, {y})")


def test():
    options = harness.parser(__doc__)
    options.add_argument("mode", nargs="?", choices=("reading", "mouse-review"),
                         default="reading")
    arguments = options.parse_args()
    screen = (1920, 1080) if arguments.mode == "mouse-review" else (1024, 768)
    with tempfile.TemporaryDirectory(prefix="orvelkan-orca-") as prefs, \
            harness.Desktop(arguments.artifacts, f"orca-{arguments.mode}", screen) as desktop:
        log = Path(arguments.artifacts) / f"orca-{arguments.mode}-debug.log"
        if arguments.mode == "mouse-review":
            review_with_the_mouse(desktop, arguments.program, prefs, log)
            return
        orca = start_orca(desktop, prefs, log)
        program = desktop.start(arguments.program, "de_DE.UTF-8")
        harness.run_cases(cases(log), Context(program))
        orca.terminate()
        orca.wait(timeout=harness.DEADLINE)
        expect_said_once(log, "ist kein gültiger Integerwert")
        print("ok   Orca said the error box's text once")


if __name__ == "__main__":
    harness.main(test)
