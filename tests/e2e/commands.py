# SPDX-License-Identifier: MIT
"""The four commands as a user meets them, one program run through a table of
cases: results, the error box, clearing, the about box, heavy use, keys on a
German keyboard and closing; and the program started under other names, with
Qt's command-line options that it must not read."""

import os
import re
import shutil
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

import harness
from harness import DIAGONALE, FLAECHE, SEITE_A, SEITE_B, UMFANG, Close, Shown

LONG_DIGITS = "1" * 1_000_000
# A side of nothing but line breaks: the box's lines, shortened to the screen.
LINE_BREAKS_ONLY = "'\n+…\n+' ist kein gültiger Integerwert\\."
RED = (255, 0, 0)
SIDES_3_4 = {SEITE_A: "3", SEITE_B: "4"}
RESULTS_3_4 = {UMFANG: "14", FLAECHE: "12", DIAGONALE: "5"}


def rejected(side_text):
    """The error box's text for a side that is no integer."""
    return re.escape(f"'{side_text}' ist kein gültiger Integerwert.")


@dataclass
class Context(harness.Context):
    title: str  # the application title, caption of every error box
    prefix: str  # of the screenshots' names

    def screenshot(self, window, name):
        print(f"     {self.desktop.screenshot(window, f'{self.prefix}-{name}')}")


@dataclass
class Calculate:
    """Sets the sides (None leaves a field as it stands), presses Alt+B and
    expects the results (by result field) or an error box whose text matches
    `error`, `times` times in a row."""

    name: str
    a: str | None
    b: str | None
    results: dict | None = None
    error: str | None = None
    paste: bool = False
    times: int = 1
    screenshot: str | None = None

    def run(self, context):
        program = context.program
        for name, text in ((harness.SEITE_A, self.a), (harness.SEITE_B, self.b)):
            if text is not None:
                program.set_field(name, text, self.paste)
        before, focus = program.field_texts(), program.focus()
        for _ in range(self.times):
            start = time.monotonic()
            context.desktop.key("alt+b")
            if self.results:
                self.expect_results(context, before)
            else:
                self.expect_error(context, before, start)
            harness.expect_equal(program.focus(), focus, "the focus")

    def expect_results(self, context, before):
        program = context.program
        wanted = {**before, **self.results}
        if wanted == before:
            raise AssertionError("the fields already hold these results: the table must change "
                                 "them for the calculation to show")
        harness.wait_for_value(program.field_texts, wanted, "the results")
        if self.screenshot:
            context.screenshot(program.window, self.screenshot)

    def expect_error(self, context, before, started):
        program = context.program
        box = program.wait_box()
        print(f"     error box up {time.monotonic() - started:.2f} s after Alt+B")
        context.desktop.expect_on_screen(box)
        # Without a caption, Qt names the box to a screen reader by its text.
        harness.expect_equal((box.caption, context.desktop.property_type(box.window, "_NET_WM_NAME"),
                              context.desktop.window_property(box.window, "WM_NAME"), box.role,
                              box.name),
                             (context.title, "UTF8_STRING", context.title, "alert",
                              context.title or box.text),
                             "the error box's caption (_NET_WM_NAME, its type, WM_NAME), role and "
                             "accessible name")
        if not re.fullmatch(self.error, box.text):
            raise AssertionError(f"the error box says {box.text!r}, not /{self.error}/")
        if self.screenshot:
            context.screenshot(box.window, self.screenshot)
        dismissed = time.monotonic()
        context.desktop.key("Return")
        program.wait_ready()
        print(f"     window ready {time.monotonic() - dismissed:.2f} s after OK")
        harness.expect_equal(program.field_texts(), before, "the fields after the error box")


@dataclass
class CopyBox:
    """Opens the error box for side a's text `a`, presses `key` in it and
    expects the clipboard to hold the box as plain text."""

    name: str
    a: str
    key: str

    def run(self, context):
        program = context.program
        program.set_field(harness.SEITE_A, self.a)
        context.desktop.key("alt+b")
        program.wait_box()
        context.desktop.key(self.key)
        rule = "-" * 27 + "\n"
        harness.wait_for_value(
            lambda: context.desktop.tool("xclip", "-selection", "clipboard", "-o", check=False),
            f"{rule}{context.title}\n{rule}'{self.a}' ist kein gültiger Integerwert.\n{rule}OK\n"
            f"{rule}", "the clipboard")
        context.desktop.key("Return")
        program.wait_ready()


@dataclass
class MemoryGivenBack:
    """Pastes `text` into side a, calculates (the error box shows it too),
    dismisses the box and clears, `times` times, and expects the program's
    resident memory back within `margin` bytes of what it was before. (glibc
    raises its threshold for mapping a block of its own to the size of the
    first large one freed, so the memory of the second paste is the one that
    can stay.)"""

    name: str
    text: str
    margin: int
    times: int = 2

    def run(self, context):
        program = context.program
        before = program.resident_bytes()
        for _ in range(self.times):
            program.set_field(harness.SEITE_A, self.text, paste=True)
            context.desktop.key("alt+b")
            program.wait_box()
            context.desktop.key("Return")
            program.wait_ready()
            context.desktop.key("alt+a")
            harness.wait_for_value(program.field_texts, dict.fromkeys(harness.FIELDS, ""),
                                   "every field to be empty")
        megabytes = []

        def given_back():
            megabytes.append(program.resident_bytes() / 2**20)
            return program.resident_bytes() <= before + self.margin

        try:
            harness.wait_until(given_back, "the memory to go back")
        except AssertionError as error:
            raise AssertionError(f"{error}: {before / 2**20:.1f} MB before the paste, "
                                 f"{megabytes[-1]:.1f} MB after clearing") from None
        print(f"     {before / 2**20:.1f} MB before the paste, {megabytes[-1]:.1f} MB after")


@dataclass
class Keys:
    """Sets the sides, with the caret at the end of side b, presses `keys` in one
    go and expects the fields to read `fields` (by field; a field left out is
    empty): a command run by a key has run before the next key is read."""

    name: str
    keys: tuple
    fields: dict

    def run(self, context):
        program = context.program
        program.set_field(harness.SEITE_A, "3")
        program.set_field(harness.SEITE_B, "4")
        context.desktop.key(*self.keys)
        harness.wait_for_value(program.field_texts,
                               {**dict.fromkeys(harness.FIELDS, ""), **self.fields},
                               "the fields after the keys")


@dataclass
class Typed:
    """Empties side a, presses `keys` in it and expects it to read `text`."""

    name: str
    keys: tuple
    text: str

    def run(self, context):
        program = context.program
        program.set_field(harness.SEITE_A, "")
        context.desktop.key(*self.keys)
        harness.wait_for_value(lambda: program.text(harness.SEITE_A), self.text,
                               "side a after the keys")


@dataclass
class KeyboardLayout:
    """Switches the display's keyboard to another layout, as a user's desktop
    does."""

    name: str
    layout: str

    def run(self, context):
        context.desktop.tool("setxkbmap", self.layout)


@dataclass
class KeyboardOption:
    """Adds an option to the display's keyboard, as a user's desktop does."""

    name: str
    option: str

    def run(self, context):
        context.desktop.tool("setxkbmap", "-option", self.option)


# A key's place in the modifier mapping, one line each in xkbcomp's text of a keyboard map.
MODIFIER_MAP = re.compile(r"modifier_map (\w+) \{ (<[^>]+>) \};")


@dataclass
class ModifierBits:
    """Loads the display's keyboard map again with each move's keys on its
    modifier (Mod1 to Mod5), as another keyboard configuration puts them:
    xkeyboard-config 2.48 puts Caps Lock's Hyper on Mod3, where Qt sees no
    modifier at all."""

    name: str
    moves: tuple  # of (keys, modifier), the keys by their names in the map ("<CAPS>")

    def run(self, context):
        display = os.environ["DISPLAY"]
        wanted = {key: modifier for keys, modifier in self.moves for key in keys}
        keymap = context.desktop.tool("xkbcomp", "-xkb", display, "-")
        # A key on no modifier (2.48's Caps Lock as Hyper) gets a line after the others.
        last = list(MODIFIER_MAP.finditer(keymap))[-1].end()
        unmapped = wanted.keys() - {key for _, key in MODIFIER_MAP.findall(keymap)}
        keymap = MODIFIER_MAP.sub(
            lambda line: f"modifier_map {wanted.get(line[2], line[1])} {{ {line[2]} }};",
            keymap[:last] + "".join(f"\n    modifier_map {wanted[key]} {{ {key} }};"
                                    for key in sorted(unmapped)) + keymap[last:])
        with tempfile.NamedTemporaryFile("w", suffix=".xkb") as changed:
            changed.write(keymap)
            changed.flush()
            context.desktop.tool("xkbcomp", "-w", "0", changed.name, display)
        loaded = context.desktop.tool("xkbcomp", "-xkb", display, "-")
        harness.expect_equal({key: modifier for modifier, key in MODIFIER_MAP.findall(loaded)
                              if key in wanted}, wanted, "the keys' modifiers")


@dataclass
class Clear:
    name: str

    def run(self, context):
        program = context.program
        focus = program.focus()
        context.desktop.key("alt+a")
        harness.wait_for_value(program.field_texts, dict.fromkeys(harness.FIELDS, ""),
                               "every field to be empty")
        harness.expect_equal(program.focus(), focus, "the focus")


@dataclass
class About:
    """Opens the about box by a click on its button, `times` times,
    dismissing it with the keys in turn."""

    name: str
    keys: tuple
    times: int = 1
    screenshot: str | None = None

    def run(self, context):
        program = context.program
        before = program.field_texts()
        for opened in range(self.times):
            program.press(harness.INFORMATION)
            box = program.wait_box()
            harness.expect_equal((box.caption, box.role, box.name, box.text),
                                 (harness.ABOUT_CAPTION, "alert", harness.ABOUT_CAPTION,
                                  "\n".join(harness.ABOUT_LINES)), "the about box")
            context.desktop.expect_on_screen(box)
            if self.screenshot and opened == 0:
                context.screenshot(box.window, self.screenshot)
            context.desktop.key(self.keys[opened % len(self.keys)])
            program.wait_ready()
        harness.expect_equal(program.field_texts(), before, "the fields after the about box")
        harness.expect_equal(program.focus(), harness.INFORMATION, "the focus")


GERMAN = [
    Calculate("3 and 4", "3", "4", RESULTS_3_4, screenshot="results"),
    Calculate("1 and 1: the diagonal with a decimal comma", "1", "1",
              {UMFANG: "4", FLAECHE: "1", DIAGONALE: "1,4142135623731"}),
    Calculate("calculating again replaces all three results", "10", "10",
              {UMFANG: "40", FLAECHE: "100", DIAGONALE: "14,142135623731"},
              screenshot="results-diagonal"),
    Calculate("a negative side", "-3", "4", {UMFANG: "2", FLAECHE: "-12", DIAGONALE: "5"}),
    Calculate("both sides zero", "0", "0", {UMFANG: "0", FLAECHE: "0", DIAGONALE: "0"}),
    Calculate("one side zero", "7", "0", {UMFANG: "14", FLAECHE: "0", DIAGONALE: "7"}),
    Calculate("invalid side a", "3x", "4", error=rejected("3x"), screenshot="error"),
    CopyBox("Ctrl+C in the error box copies it as plain text", "3x", "ctrl+c"),
    CopyBox("Ctrl+Insert does too", "4y", "ctrl+Insert"),
    MemoryGivenBack("the memory of a cleared 1 MB paste goes back", LONG_DIGITS, 2**20),
    Calculate("invalid side b is named", "3", "abc", error=rejected("abc")),
    Calculate("both invalid: side a is named", "abc", "xyz", error=rejected("abc")),
    Calculate("five error boxes in a row", None, None, error=rejected("abc"), times=5),
    Calculate("a leading blank, pasted", " 7", "1",
              {UMFANG: "16", FLAECHE: "7", DIAGONALE: "7,07106781186548"}, paste=True),
    Calculate("a trailing blank, pasted", "7 ", "0", error=rejected("7 "), paste=True),
    Calculate("a leading tab, pasted", "\t7", "0", error=rejected("\t7"), paste=True),
    Calculate("umlauts and an emoji, pasted", "Größe 😀", "0", error=rejected("Größe 😀"),
              paste=True, screenshot="error-emoji"),
    Calculate("1 MB of digits, pasted: the box comes up, wrapped and shortened", "3", LONG_DIGITS,
              error="'1[1\n]*\n…\n[1\n]*1'[ \n]ist[ \n]kein[ \n]gültiger[ \n]Integerwert\\.",
              paste=True,
              screenshot="error-long"),
    Calculate("usable after the long paste", "3", "4", RESULTS_3_4),
    Calculate("5000 line breaks, pasted: the box fits the screen", "\n" * 5000, "4",
              error=LINE_BREAKS_ONLY, paste=True, screenshot="error-line-breaks"),
    Calculate("1 MB of line breaks, pasted: the box fits the screen", "\n" * 1_000_000, "4",
              error=LINE_BREAKS_ONLY, paste=True),
    Calculate("usable after the line breaks", "6", "8",
              {UMFANG: "28", FLAECHE: "48", DIAGONALE: "10"}),
    Keys("a digit right after Alt+B goes in after the calculation", ("alt+b", "0"),
         {**RESULTS_3_4, SEITE_A: "3", SEITE_B: "40"}),
    Keys("a digit right after Alt+A stays", ("alt+a", "7"), {SEITE_B: "7"}),
    Keys("Alt and Super chords type nothing",
         ("alt+i", "alt+x", "alt+1", "super+b", "super+shift+x"), SIDES_3_4),
    KeyboardOption("Caps Lock as Hyper", "caps:hyper"),
    Keys("Hyper chords type nothing", ("Hyper_L+b", "Hyper_L+1"), SIDES_3_4),
    # Caps Lock's Hyper and the map's own Hyper key.
    ModifierBits("Hyper on Mod3", ((("<CAPS>", "<HYPR>"), "Mod3"),)),
    Keys("Hyper chords on Mod3 type nothing", ("Hyper_L+b", "Hyper_L+1"), SIDES_3_4),
    Keys("Alt+Shift+A clears", ("alt+shift+a",), {}),
    Clear("Alt+A empties every field"),
    Calculate("calculating after clearing names the empty side a", None, None, error=rejected("")),
    About("about box, dismissed by Escape", ("Escape",), screenshot="about"),
    About("about box 15 times in a row, dismissed by Escape, Enter and Space",
          ("Escape", "Return", "space"), times=15),
    Calculate("still calculating after the about boxes", "3", "4", RESULTS_3_4),
    # Qt takes Super for Meta wherever it is, unless Meta has a bit of its own. Alt chords then
    # give Meta too, until the next layout loads a whole map again.
    ModifierBits("Meta and Hyper on Mod4, Super on Mod3",
                 ((("<META>", "<CAPS>", "<HYPR>"), "Mod4"),
                  (("<LWIN>", "<RWIN>", "<SUPR>"), "Mod3"))),
    Keys("Super chords on Mod3 type nothing", ("super+b", "super+shift+x"),
         {**SIDES_3_4, **RESULTS_3_4}),
    KeyboardLayout("a German keyboard", "de"),
    Typed("AltGr chords type on a German keyboard", ("ISO_Level3_Shift+q", "ISO_Level3_Shift+e"),
          "@€"),
    Typed("Alt and Super chords type nothing on a German keyboard, the plain letter does",
          ("alt+i", "alt+x", "alt+1", "super+z", "i"), "i"),
    Close("Alt+S ends the program with exit code 0", "alt+s"),
]


def taskbar_names(context):
    """The icon names that name the taskbar entry, and the caption."""
    return tuple(context.desktop.window_property(context.program.window, name)
                 for name in ("WM_ICON_NAME", "_NET_WM_ICON_NAME", "_NET_WM_NAME"))

# A copy of the program under another name, in an English locale.
ENGLISH = [
    Shown("the taskbar entry named by the copy's title", taskbar_names,
          ("Orvelkan", "Orvelkan", harness.CAPTION)),
    Calculate("1 and 1: the diagonal with a decimal point", "1", "1",
              {UMFANG: "4", FLAECHE: "1", DIAGONALE: "1.4142135623731"}),
    Calculate("the error box is captioned with the copy's title", "3x", "4", error=rejected("3x")),
    Close("Alt+F4 ends the program with exit code 0", "alt+F4"),
]

# Qt's own options, which would set the caption, the place and size, and the
# look from a style sheet (one that makes every widget red).
FOREIGN_OPTIONS = ("-qwindowtitle", "Fremder Titel", "-qwindowgeometry", "200x100+0+0",
                   "-stylesheet")
RED_STYLE_SHEET = "* { background-color: red; }"

# A link to the program under another name, started with Qt's options.
LINKED = [
    Shown("the taskbar entry named by the link's title, the caption as ever", taskbar_names,
          ("Rechner", "Rechner", harness.CAPTION)),
    Shown("the client area's size, not -qwindowgeometry's",
          lambda context: harness.client_area(context.desktop, context.program.window),
          harness.DESIGNED_CLIENT_AREA),
    Shown("centred with its frame, not where -qwindowgeometry puts it",
          lambda context: context.desktop.off_centre(context.program.window), (0, 0)),
    Shown("the style sheet is not read: nothing red",
          lambda context: RED in context.desktop.colours(context.program.window), False),
    Calculate("the error box is captioned with the link's title", "3x", "4",
              error=rejected("3x")),
    Close("Alt+Shift+S ends the program with exit code 0", "alt+shift+s"),
]


# A link to the program whose name begins with a dot: the title is empty.
HIDDEN = [
    Shown("the taskbar entry named by the empty title, the caption as ever", taskbar_names,
          ("", "", harness.CAPTION)),
    Calculate("the error box's caption is the empty title", "3x", "4", error=rejected("3x")),
    Close("Alt+S ends the program with exit code 0", "alt+s"),
]


@dataclass
class Run:
    locale: str
    file_name: str | None  # of a copy or link to start instead of the program itself
    title: str
    cases: list
    link: bool = False  # a symbolic link, not a copy
    foreign_options: bool = False  # started with FOREIGN_OPTIONS and a red style sheet


RUNS = {
    "german": Run("de_DE.UTF-8", None, "orvelkan", GERMAN),
    "english-copy": Run("C.UTF-8", "ORVELKAN.EXE", "Orvelkan", ENGLISH),
    "link-with-options": Run("de_DE.UTF-8", "RECHNER.EXE", "Rechner", LINKED, link=True,
                             foreign_options=True),
    "hidden-link": Run("de_DE.UTF-8", ".hidden", "", HIDDEN, link=True),
}


def test():
    options = harness.parser(__doc__, window_manager=True)
    options.add_argument("run", choices=RUNS)
    arguments = options.parse_args()
    run = RUNS[arguments.run]
    with tempfile.TemporaryDirectory() as scratch, \
            harness.Desktop(arguments.artifacts, f"commands-{arguments.run}",
                            window_manager=arguments.window_manager) as desktop:
        program = arguments.program
        if run.link:
            # The title comes from the name the program was started by.
            link = Path(scratch) / run.file_name
            link.symlink_to(program.resolve())
            program = link
        elif run.file_name:
            program = shutil.copy2(program, Path(scratch) / run.file_name)
        options = ()
        if run.foreign_options:
            style_sheet = Path(scratch) / "red.qss"
            style_sheet.write_text(RED_STYLE_SHEET)
            options = (*FOREIGN_OPTIONS, style_sheet)
        started = desktop.start(program, run.locale, options)
        harness.run_cases(run.cases, Context(started, run.title, f"commands-{arguments.run}"))


if __name__ == "__main__":
    harness.main(test)
