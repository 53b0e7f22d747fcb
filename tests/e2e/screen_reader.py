# SPDX-License-Identifier: MIT
"""What a screen reader may send over AT-SPI, bad numbers included, answered at
once: words and sentences at the text's end, the extents of the range
INT_MIN..INT_MAX and of the character at INT_MIN, the offset at a point far off
the screen, and edits of read-only fields, which answer that they failed and
change nothing. An offset that names no text gets the empty answer in every
call and changes nothing; -1 is the text's end in every call. After each
request the program still answers and still takes a key."""

import time
from dataclasses import dataclass

import harness

INT_MIN, INT_MAX = -2**31, 2**31 - 1
# Each request is answered within this, or the call fails (AT-SPI's timeout).
ANSWER_WITHIN_MS = 1000
TEXT = "ab cd"


def atspi():
    import pyatspi

    return pyatspi


@dataclass
class Request:
    """Sends `call(text interface, editable interface)` to each field in
    `fields` and expects `expected(field, answer)` to hold."""

    name: str
    call: object
    fields: tuple = harness.FIELDS
    expected: object = None  # (field name, answer) -> true when the answer is right

    def run(self, context):
        program = context.program
        for name in self.fields:
            control = program.controls[name]
            before = program.text(name)
            start = time.monotonic()
            answer = self.call(control.queryText(), control.queryEditableText())
            took = time.monotonic() - start
            print(f"     {name} answered {answer!r:.60} in {took * 1000:.0f} ms")
            if self.expected and not self.expected(name, before, program.text(name), answer):
                raise AssertionError(f"{self.name} on {name}: answered {answer!r}, the text "
                                     f"went from {before!r} to {program.text(name)!r}")
            expect_answering(context)


def expect_answering(context):
    """The program still answers AT-SPI and a key still types: an x typed into
    the field with the focus arrives, and Backspace takes it away again."""
    program = context.program
    name = program.focus()
    before = program.text(name)
    program.controls[name].queryText().setCaretOffset(len(before))
    context.desktop.key("x")
    harness.wait_for_value(lambda: program.text(name), before + "x", f"a typed x in {name}")
    context.desktop.key("BackSpace")
    harness.wait_for_value(lambda: program.text(name), before, f"Backspace in {name}")


def read_only(name):
    return name in harness.RESULTS


def failed_unless_editable(name, before, after, answer):
    """A read-only field answers that the edit failed and keeps its text."""
    return (answer is False and after == before) if read_only(name) else answer is True


def word_at_end(text, boundary):
    count = text.characterCount
    return tuple(text.getTextAtOffset(count, boundary))


@dataclass
class Prepare:
    """Gives the fields their texts through the keyboard as a user does, the
    caret at their end: a calculation's results, then "ab cd" in side a."""

    name: str

    def run(self, context):
        program = context.program
        program.set_field(harness.SEITE_A, "3")
        program.set_field(harness.SEITE_B, "7")
        context.desktop.key("alt+b")
        harness.wait_for_value(lambda: program.text(harness.UMFANG), "20", "the results")
        program.set_field(harness.SEITE_A, TEXT)


NO_BOX = (0, 0, 0, 0)
# Calls at offsets that name no text (below 0 but for -1, past the end, and
# for a character the end itself), each with its empty answer.
NO_TEXT = {
    "GetCharacterAtOffset(-2, -5, INT_MIN, -1, count, count + 1, 10^9)": (
        lambda text, _: [text.getCharacterAtOffset(offset) for offset in
                         (-2, -5, INT_MIN, -1, text.characterCount, text.characterCount + 1,
                          10**9)], [0] * 7),
    "GetCharacterExtents(-2, count + 1, 10^9)": (
        lambda text, _: [tuple(text.getCharacterExtents(offset, atspi().DESKTOP_COORDS))
                         for offset in (-2, text.characterCount + 1, 10**9)], [NO_BOX] * 3),
    "GetRangeExtents(-5, 1)": (
        lambda text, _: tuple(text.getRangeExtents(-5, 1, atspi().DESKTOP_COORDS)), NO_BOX),
    "GetText(-5, 1) and (0, count + 1)": (
        lambda text, _: (text.getText(-5, 1), text.getText(0, text.characterCount + 1)),
        ("", "")),
    "GetTextAtOffset(-2), GetTextAfterOffset(count + 1)": (
        lambda text, _: (tuple(text.getTextAtOffset(-2, atspi().TEXT_BOUNDARY_CHAR)),
                         tuple(text.getTextAfterOffset(text.characterCount + 1,
                                                       atspi().TEXT_BOUNDARY_WORD_START))),
        (("", -1, -1), ("", -1, -1))),
    "GetAttributeRun(-2) and GetAttributes(count)": (
        lambda text, _: (tuple(text.getAttributeRun(-2)),
                         tuple(text.getAttributes(text.characterCount))),
        (([], -1, -1), ("", -1, -1))),
    "SetCaretOffset(-2), AddSelection(-2, 3), SetSelection(0, -5, 1)": (
        lambda text, _: (text.setCaretOffset(-2), text.addSelection(-2, 3),
                         text.setSelection(0, -5, 1)), (False, False, False)),
    "CutText(-5, 1), DeleteText(0, count + 1), InsertText(-2), PasteText(10^9)": (
        lambda text, editable: (editable.cutText(-5, 1),
                                editable.deleteText(0, text.characterCount + 1),
                                editable.insertText(-2, "x", 1), editable.pasteText(10**9)),
        (False, False, False, False)),
}


def _all_at_end(name, before, after, answer):
    return answer == ("", -1, -1)


CASES = [
    Prepare("the fields filled"),
    Request("GetTextAtOffset(characterCount, WORD_START)",
            lambda text, _: word_at_end(text, atspi().TEXT_BOUNDARY_WORD_START),
            expected=_all_at_end),
    Request("GetTextAtOffset(characterCount, SENTENCE_START)",
            lambda text, _: word_at_end(text, atspi().TEXT_BOUNDARY_SENTENCE_START),
            expected=_all_at_end),
    Request("GetTextBeforeOffset(characterCount, WORD_START)",
            lambda text, _: tuple(text.getTextBeforeOffset(text.characterCount,
                                                           atspi().TEXT_BOUNDARY_WORD_START))),
    Request("GetTextAtOffset(INT_MIN and INT_MAX, LINE_START)",
            lambda text, _: [tuple(text.getTextAtOffset(offset, atspi().TEXT_BOUNDARY_LINE_START))
                             for offset in (INT_MIN, INT_MAX)],
            expected=lambda name, before, after, answer: answer == [("", -1, -1)] * 2),
    Request("GetRangeExtents(INT_MIN, INT_MAX)",
            lambda text, _: [tuple(text.getRangeExtents(INT_MIN, INT_MAX, coords))
                             for coords in (atspi().DESKTOP_COORDS, atspi().WINDOW_COORDS)],
            expected=lambda name, before, after, answer: answer == [NO_BOX] * 2),
    Request("GetCharacterExtents(INT_MIN and INT_MAX)",
            lambda text, _: [tuple(text.getCharacterExtents(offset, atspi().DESKTOP_COORDS))
                             for offset in (INT_MIN, INT_MAX)],
            expected=lambda name, before, after, answer: answer == [NO_BOX] * 2),
    Request("GetOffsetAtPoint far off the screen",
            lambda text, _: [text.getOffsetAtPoint(x, x, atspi().DESKTOP_COORDS)
                             for x in (INT_MIN, INT_MAX)],
            expected=lambda name, before, after, answer: all(
                0 <= offset <= len(before) for offset in answer)),
    Request("GetText(INT_MIN, INT_MAX)", lambda text, _: text.getText(INT_MIN, INT_MAX),
            expected=lambda name, before, after, answer: answer == ""),
    Request("selection and caret at INT_MIN and INT_MAX",
            lambda text, _: (text.setSelection(0, INT_MIN, INT_MAX),
                             text.addSelection(INT_MAX, INT_MIN), text.removeSelection(INT_MAX),
                             text.setCaretOffset(INT_MIN), text.setCaretOffset(INT_MAX),
                             text.getSelection(INT_MIN), text.caretOffset)),
    Request("SetTextContents on the read-only fields",
            lambda _, editable: editable.setTextContents("1"),
            expected=failed_unless_editable),
    Request("InsertText(0, a text, INT_MAX) on the read-only fields",
            lambda _, editable: editable.insertText(0, "1", INT_MAX),
            expected=failed_unless_editable),
    Request("DeleteText(0, -1) on the read-only fields",
            lambda _, editable: editable.deleteText(0, -1),
            fields=harness.RESULTS, expected=failed_unless_editable),
    Request("CutText(0, -1) on the read-only fields",
            lambda _, editable: editable.cutText(0, -1),
            fields=harness.RESULTS, expected=failed_unless_editable),
    Request("PasteText(-1) on the read-only fields",
            lambda _, editable: editable.pasteText(-1),
            expected=failed_unless_editable),
    Request("offsets that name no text, in every call: the empty answer, nothing changed",
            lambda text, editable: {call: ask(text, editable)
                                    for call, (ask, _) in NO_TEXT.items()},
            expected=lambda name, before, after, answer: after == before and answer == {
                call: empty for call, (_, empty) in NO_TEXT.items()}),
    Request("-1 is the text's end in every call",
            lambda text, _: [(text.getText(0, -1), text.getText(0, text.characterCount)),
                             (tuple(text.getCharacterExtents(-1, atspi().DESKTOP_COORDS)),
                              tuple(text.getCharacterExtents(text.characterCount,
                                                             atspi().DESKTOP_COORDS))),
                             (tuple(text.getTextBeforeOffset(-1, atspi().TEXT_BOUNDARY_WORD_START)),
                              tuple(text.getTextBeforeOffset(text.characterCount,
                                                             atspi().TEXT_BOUNDARY_WORD_START))),
                             (text.getCharacterAtOffset(-1), 0)],
            expected=lambda name, before, after, answer: all(a == b for a, b in answer)),
    Request("DeleteText(0, -1) and InsertText(-1) edit up to the end",
            lambda text, editable: (editable.deleteText(0, -1), text.getText(0, -1),
                                    editable.insertText(-1, "12", 2),
                                    editable.insertText(-1, "3", 1), text.getText(0, -1)),
            fields=(harness.SEITE_B,),
            expected=lambda name, before, after, answer: answer == (True, "", True, True, "123")),
]


def test():
    arguments = harness.parser(__doc__).parse_args()
    with harness.Desktop(arguments.artifacts, "screen-reader") as desktop:
        program = desktop.start(arguments.program, "de_DE.UTF-8")
        atspi().setTimeout(ANSWER_WITHIN_MS, int(harness.DEADLINE * 1000))
        harness.run_cases(CASES, harness.Context(program))


if __name__ == "__main__":
    harness.main(test)
