# SPDX-License-Identifier: MIT
"""Orca, Debian's screen reader, with speech and braille off, reading the
program while a user types "ab cd" into each side and moves by words (Ctrl+Left,
Ctrl+Right, Home, End) in every field: after each field the program still
answers over AT-SPI and a key still types. Orca reads the word at the caret
after each move, the text's end included; its log is kept with the screenshots
(orca-debug.log). Skipped where orca is not installed (tests/e2e/CMakeLists.txt)."""

import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

import harness

TEXT = "ab cd"


def start_orca(desktop, prefs, log):
    """Starts Orca on the desktop's buses and waits until it is on the
    accessibility bus."""
    desktop.spawn(["orca", "--replace", "--user-prefs", prefs, "--disable", "speech",
                   "--disable", "braille", "--disable", "main-window", "--disable",
                   "splash-window", "--debug-file", log],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    import pyatspi

    harness.wait_until(lambda: any(app is not None and app.name.lower() == "orca"
                                   for app in pyatspi.Registry.getDesktop(0)),
                       "Orca on the accessibility bus")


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


CASES = [MoveByWords(name, name in harness.SIDES) for name in harness.FIELDS]


def test():
    arguments = harness.parser(__doc__).parse_args()
    with tempfile.TemporaryDirectory(prefix="orvelkan-orca-") as prefs, \
            harness.Desktop(arguments.artifacts, "orca") as desktop:
        log = Path(arguments.artifacts) / "orca-debug.log"
        start_orca(desktop, prefs, log)
        program = desktop.start(arguments.program, "de_DE.UTF-8")
        harness.run_cases(CASES, Context(program))


if __name__ == "__main__":
    harness.main(test)
