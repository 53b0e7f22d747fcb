# SPDX-License-Identifier: MIT
"""Typing through an input method: ibus with m17n's Hindi (itrans) and
Vietnamese (telex) engines on the desktop's own display and session bus. Real
keys typed into side a compose the same text, with the caret at the same place,
as in a bare QLineEdit (`orvelkan_qt_window`) under the same engine; in the
read-only Umfang the same keys type nothing and change nothing, and leave
nothing behind for side a (a read-only QLineEdit takes the input method's
commit, so there is no peer to hold this against)."""

import os
from dataclasses import dataclass
from pathlib import Path

import harness

HINDI = "m17n:hi:itrans"
VIETNAMESE = "m17n:vi:telex"


class InputMethod:
    """ibus-daemon with no panel and no settings of the user's: its address,
    registry and configuration live in the desktop's runtime folder, which is
    its home too and that of the services the session bus starts for it (its
    portal), and the programs started from then on find it there."""

    def __init__(self, desktop):
        folder = Path(os.environ["XDG_RUNTIME_DIR"]) / "ibus"
        folder.mkdir()
        address = folder / "address"
        os.environ.update(IBUS_ADDRESS_FILE=str(address), XDG_CONFIG_HOME=str(folder / "config"),
                          XDG_CACHE_HOME=str(folder / "cache"))
        desktop.tool("dbus-update-activation-environment", f"HOME={folder}")
        self.log = folder / "daemon.log"
        with open(self.log, "w") as output:
            desktop.spawn(["ibus-daemon", "--panel=disable", "--emoji-extension=disable",
                           "--config=disable", "--cache=none"], stdout=output, stderr=output,
                          env={**os.environ, "HOME": str(folder)})
        self.wait_until(lambda: address.exists() and address.stat().st_size,
                        "ibus-daemon to write its address")
        import gi

        gi.require_version("IBus", "1.0")
        from gi.repository import IBus

        self.bus = IBus.Bus.new()
        self.wait_until(self.bus.is_connected, "a connection to ibus-daemon")
        self.wait_until(lambda: {HINDI, VIETNAMESE} <= {engine.get_name()
                                                        for engine in self.bus.list_engines()},
                        f"ibus to list {HINDI} and {VIETNAMESE}")

    def wait_until(self, condition, what):
        try:
            return harness.wait_until(condition, what)
        except AssertionError as error:
            said = self.log.read_text(errors="replace").strip()[-2000:] or "nothing"
            raise AssertionError(f"{error}; ibus-daemon said: {said}") from None

    def focused(self):
        """Whether ibus has an input context with the focus."""
        return bool(self.bus.current_input_context())

    def select(self, engine):
        """Makes `engine` the one every input context composes with."""
        self.bus.set_global_engine(engine)

        def selected():
            current = self.bus.get_global_engine()
            return current is not None and current.get_name() == engine

        self.wait_until(selected, f"ibus to compose with {engine}")


@dataclass
class Composed:
    """Under `engine`, types `keys` (texts to type, or key names after "+")
    into an emptied side a and expects `text` there."""

    name: str
    engine: str
    keys: tuple
    text: str


def press(desktop, keys):
    for key in keys:
        if key.startswith("+"):
            desktop.key(key[1:])
        else:
            desktop.type(key)


CASES = [
    Composed("a Hindi word and a space", HINDI, ("namaste ",), "नमस्ते "),
    Composed("a Hindi word before text", HINDI, ("duniyaa ", "+Home", "namaste "),
             "नमस्ते दुनिया "),
    Composed("a Hindi conjunct", HINDI, ("kShatriya ",), "क्षत्रिय "),
    Composed("Vietnamese words", VIETNAMESE, ("tieengs vieetj ",), "tiếng việt "),
    Composed("Vietnamese over a selection", VIETNAMESE,
             ("xin chaof ", "+shift+Home", "Vieetj "), "Việt "),
    Composed("a letter taken back while composing", VIETNAMESE,
             ("chaof", "+BackSpace", "o "), "chào "),
]


def focus(program, name, ibus):
    program.press(name)
    harness.wait_for_value(program.focus, name, f"the focus in {name}")
    harness.wait_for_value(ibus.focused, True, f"ibus to have the focus of {name}")


def caret(program, name):
    return program.controls[name].queryText().caretOffset


def compose(desktop, ibus, executable):
    """Runs the cases in a new instance of `executable`; returns the text and
    the caret of side a after each."""
    program = desktop.start(executable, "de_DE.UTF-8", environment={"QT_IM_MODULE": "ibus"})
    seen = []
    for case in CASES:
        ibus.select(case.engine)
        focus(program, harness.SEITE_A, ibus)
        desktop.key("ctrl+a", "BackSpace")
        harness.wait_for_value(lambda: program.text(harness.SEITE_A), "", "side a emptied")
        press(desktop, case.keys)
        harness.wait_for_value(lambda: program.text(harness.SEITE_A), case.text,
                               f"{executable.name}: {case.name}")
        seen.append((program.text(harness.SEITE_A), caret(program, harness.SEITE_A)))
    return program, seen


def test():
    options = harness.parser(__doc__)
    options.add_argument("--qt-window", type=Path, required=True,
                         help="the same window built with Qt's own controls")
    arguments = options.parse_args()
    with harness.Desktop(arguments.artifacts, "input_method") as desktop:
        ibus = InputMethod(desktop)
        peer, composed_by_qt = compose(desktop, ibus, arguments.qt_window)
        peer.process.terminate()
        peer.wait_exit()
        program, composed = compose(desktop, ibus, arguments.program)
        for case, ours, qts in zip(CASES, composed, composed_by_qt):
            harness.expect_equal(ours, qts, f"{case.name}: text and caret beside QLineEdit's")
            print(f"ok   {case.name}: {ours[0]!r}, caret {ours[1]}", flush=True)

        # The results are read-only: what an input method composes there is dropped.
        program.set_field(harness.SEITE_A, "3", paste=True)
        program.set_field(harness.SEITE_B, "4", paste=True)
        desktop.key("alt+b")
        harness.wait_for_value(lambda: program.text(harness.UMFANG), "14", "the results")
        before = program.field_texts()
        program.press(harness.UMFANG)
        harness.wait_for_value(program.focus, harness.UMFANG, "the focus in Umfang")
        at = caret(program, harness.UMFANG)
        for engine in (HINDI, VIETNAMESE):
            ibus.select(engine)
            press(desktop, ("namaste ", "tieengs "))
        # Keys are taken in order: once side a shows what is typed after, Umfang has had its own.
        focus(program, harness.SEITE_A, ibus)
        desktop.key("ctrl+a")
        desktop.type("tieengs ")
        harness.wait_for_value(lambda: program.text(harness.SEITE_A), "tiếng ",
                               "side a typed after Umfang")
        harness.expect_equal(program.field_texts(), {**before, harness.SEITE_A: "tiếng "},
                             "the fields after typing in Umfang")
        harness.expect_equal(caret(program, harness.UMFANG), at, "Umfang's caret")
        print("ok   nothing typed in the read-only Umfang", flush=True)


if __name__ == "__main__":
    harness.main(test)
