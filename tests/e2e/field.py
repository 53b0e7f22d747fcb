# SPDX-License-Identifier: MIT
"""The fields as a screen reader and an X11 user meet them: the events a
screen reader listens for while the user types, pastes, selects, undoes and
clears, the results announced when the calculation writes them and the focus
told first when Tab reaches one; X11's primary selection filled by keyboard
and mouse selections and pasted by Ctrl+Shift+Insert; the platform's Ctrl+K,
which copies what it deletes, and Ctrl+U."""

from dataclasses import dataclass

from gi.repository import GLib

import harness

CARET = "object:text-caret-moved"
CHANGED = "object:text-changed"
SELECTION = "object:text-selection-changed"
FOCUSED = "object:state-changed:focused"


class Listener:
    """Records the text events of the program's fields, as a screen reader
    hears them."""

    def __init__(self, program):
        self.program = program
        self.heard = []
        self.atspi = harness._atspi()
        for kind in (CARET, CHANGED, SELECTION, FOCUSED):
            self.atspi.Registry.registerEventListener(self._record, kind)

    def _record(self, event):
        if event.host_application and event.host_application.get_process_id() == self.program.pid:
            self.heard.append((event.type, event.source.name, event.detail1, event.detail2,
                               event.any_data if isinstance(event.any_data, str) else None))

    def _pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def clear(self):
        self._pump()
        self.heard = []

    def wait_for(self, kind, field, what, detail1=None, text=None):
        """Waits for an event of `kind` from `field` and returns it."""

        def found():
            self._pump()
            return next((event for event in self.heard
                         if event[0].startswith(kind) and event[1] == field
                         and (detail1 is None or event[2] == detail1)
                         and (text is None or event[4] == text)), None)

        return harness.wait_until(found, f"{what}: {kind} from {field} (heard {self.heard})")

    def kinds(self, field):
        self._pump()
        return [event[0] for event in self.heard if event[1] == field]


@dataclass
class Heard:
    """Does `act`, then waits for each event of `expected` (kind, caret or
    start offset, inserted or deleted text) from `field`; with `silent`,
    none of those kinds may come from it."""

    name: str
    field: str
    act: object  # context -> None
    expected: tuple
    silent: tuple = ()

    def run(self, context):
        listener = context.listener
        listener.clear()
        self.act(context)
        for kind, detail1, text in self.expected:
            listener.wait_for(kind, self.field, self.name, detail1, text)
        heard = listener.kinds(self.field)
        unwanted = [kind for kind in heard if kind.startswith(self.silent)] if self.silent else []
        harness.expect_equal(unwanted, [], f"{self.name}: no {self.silent}")


@dataclass
class FocusFirst:
    """Tabs from the result before it to `field`, whose text Berechnen wrote with
    the caret at its start: the field says it has the focus before the caret
    and the selection that Tab's select-all moves, or a screen reader takes
    the caret's move for the focus and reads the field without its label."""

    name: str
    field: str

    def run(self, context):
        program, listener = context.program, context.listener
        before = harness.FOCUS_ORDER[harness.FOCUS_ORDER.index(self.field) - 1]
        program.press(before)
        harness.wait_for_value(program.focus, before, f"{self.name}: the focus in {before}")
        listener.clear()
        context.desktop.key("Tab")
        listener.wait_for(FOCUSED, self.field, self.name, detail1=1)
        listener.wait_for(SELECTION, self.field, self.name)
        heard = [kind for kind in listener.kinds(self.field)
                 if kind.startswith((FOCUSED, CARET, SELECTION))]
        harness.expect_equal(heard[0], FOCUSED, f"{self.name}: the first news in {heard}")


@dataclass
class Primary:
    """Does `act` and expects X11's primary selection to hold `text`."""

    name: str
    act: object
    text: str
    selection = "primary"

    def run(self, context):
        self.act(context)
        harness.wait_for_value(
            lambda: context.desktop.tool("xclip", "-o", "-selection", self.selection, check=False),
            self.text, self.name)


class Copied(Primary):
    """Does `act` and expects the clipboard to hold `text`."""

    selection = "clipboard"


@dataclass
class Typed:
    """Does `act` in side a and expects its text to become `text`."""

    name: str
    act: object
    text: str

    def run(self, context):
        self.act(context)
        harness.wait_for_value(lambda: context.program.text(harness.SEITE_A), self.text, self.name)


@dataclass
class FieldContext(harness.Context):
    listener: Listener = None


def keys(*pressed):
    return lambda context: context.desktop.key(*pressed)


def typed(text):
    return lambda context: context.desktop.type(text)


def pasted(text):
    def act(context):
        context.desktop.set_clipboard(text)
        context.desktop.key("ctrl+v")

    return act


def focus_side_a(context):
    context.program.press(harness.SEITE_A)
    harness.wait_for_value(context.program.focus, harness.SEITE_A, "the focus in side a")


def drag_over_side_a(context):
    extents = context.program.controls[harness.SEITE_A].queryComponent().getExtents(
        harness._atspi().DESKTOP_COORDS)
    y = extents.y + extents.height // 2
    context.desktop.tool("xdotool", "mousemove", extents.x + 2, y, "mousedown", "1",
                         "mousemove", extents.x + extents.width // 2, y,
                         "mousemove", extents.x + extents.width - 2, y, "mouseup", "1")


def double_click_side_a(context):
    extents = context.program.controls[harness.SEITE_A].queryComponent().getExtents(
        harness._atspi().DESKTOP_COORDS)
    context.desktop.tool("xdotool", "mousemove", extents.x + 8, extents.y + extents.height // 2,
                         "click", "--repeat", "2", "--delay", "80", "1")


def own_primary(text):
    def act(context):
        server = context.desktop.spawn(["xclip", "-selection", "primary", "-quiet"],
                                       stdin=harness.subprocess.PIPE,
                                       stdout=harness.subprocess.DEVNULL,
                                       stderr=harness.subprocess.DEVNULL)
        server.stdin.write(text.encode())
        server.stdin.close()
        harness.wait_for_value(
            lambda: context.desktop.tool("xclip", "-o", "-selection", "primary", check=False),
            text, "xclip to own the primary selection")
        context.desktop.key("End", "ctrl+shift+Insert")

    return act


def calculate(context):
    context.program.set_field(harness.SEITE_A, "3")
    context.program.set_field(harness.SEITE_B, "4")
    context.listener.clear()
    context.desktop.key("alt+b")


A = harness.SEITE_A
CASES = [
    Typed("side a has the focus", focus_side_a, ""),
    Heard("typing", A, typed("12"), ((CHANGED + ":insert", 1, "2"), (CARET, 2, None))),
    Heard("paste", A, pasted("345"), ((CHANGED + ":insert", 2, "345"), (CARET, 5, None))),
    Heard("a plain move, no selection", A, keys("Left"), ((CARET, 4, None),), (SELECTION,)),
    Heard("a selection by keys", A, keys("shift+Home"), ((SELECTION, None, None),
                                                         (CARET, 0, None))),
    Primary("the keyboard's selection is the primary selection", lambda context: None, "1234"),
    Heard("the selected text deleted", A, keys("Delete"),
          ((CHANGED + ":delete", 0, "1234"), (SELECTION, None, None), (CARET, 0, None))),
    Heard("undo", A, keys("ctrl+z"), ((CHANGED + ":insert", 0, "1234"), (CARET, None, None))),
    Heard("redo", A, keys("ctrl+shift+z"), ((CHANGED + ":delete", 0, "1234"), (CARET, 0, None))),
    Typed("Ctrl+U deletes the line", keys("ctrl+u"), ""),
    Typed("Ctrl+K deletes to the end", lambda context: (context.desktop.type("12 34"),
                                                         context.desktop.key("Left", "Left",
                                                                             "ctrl+k")), "12 "),
    Copied("what Ctrl+K deleted is on the clipboard", lambda context: None, "34"),
    Primary("a selection dragged with the mouse is the primary selection", drag_over_side_a, "12 "),
    Primary("a double click's word is the primary selection", double_click_side_a, "12"),
    Typed("Ctrl+Shift+Insert pastes the primary selection", own_primary("56"), "12 56"),
    Heard("clearing", A, keys("alt+a"), ((CHANGED + ":delete", 0, "12 56"), (CARET, 0, None))),
    Heard(f"results written by {harness.BERECHNEN}", harness.FLAECHE, calculate,
          ((CHANGED + ":insert", 0, "12"), (CARET, 0, None))),
    FocusFirst("a result reached by Tab after Berechnen", harness.FLAECHE),
]


def test():
    arguments = harness.parser(__doc__).parse_args()
    with harness.Desktop(arguments.artifacts, "field") as desktop:
        program = desktop.start(arguments.program, "de_DE.UTF-8")
        harness.run_cases(CASES, FieldContext(program, Listener(program)))


if __name__ == "__main__":
    harness.main(test)
