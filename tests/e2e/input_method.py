# SPDX-License-Identifier: MIT
"""Typing through an input method: ibus with m17n's Hindi (itrans) and
Vietnamese (telex) engines on the desktop's own display and session bus. Real
keys typed into side a compose the same text, with the caret at the same place,
as in a bare QLineEdit (`orvelkan_qt_window`) under the same engine; in the
read-only Umfang the same keys type nothing and change nothing, and leave
nothing behind for side a (a read-only QLineEdit takes the input method's
commit, so there is no peer to hold this against).

Then a click while composing, under fcitx5 with its Korean (hangul) and
Japanese (anthy) engines and under ibus with hangul: before, on either end of,
inside and after the composing text, a middle click, Ctrl+V and a right click,
then Return; side a holds the same text, with the caret at the same place, as
the QLineEdit. Two faults of the peer's are not followed: where fcitx5 keeps
composing past a click right of its text, QLineEdit puts its caret past the
text's end and pads what is committed there with blanks (the field's caret
goes to the text's end); and ibus-hangul commits again on the reset that
follows Qt's commit (ibus-hangul before 1.5.5), in both alike."""

import os
import pwd
import subprocess
from dataclasses import dataclass
from pathlib import Path

import harness

HINDI = "m17n:hi:itrans"
VIETNAMESE = "m17n:vi:telex"
HANGUL = "hangul"


class InputMethod:
    """ibus-daemon with no panel and no settings of the user's: its address,
    registry and configuration live in the desktop's runtime folder, which is
    its home too and that of the services the session bus starts for it (its
    portal), and the programs started from then on find it there. Its
    settings are held in memory (ibus-memconf), where ibus-hangul reads its
    own."""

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
                           "--config=/usr/libexec/ibus-memconf", "--cache=none"], stdout=output, stderr=output,
                          env={**os.environ, "HOME": str(folder)})
        self.wait_until(lambda: address.exists() and address.stat().st_size,
                        "ibus-daemon to write its address")
        import gi

        gi.require_version("IBus", "1.0")
        from gi.repository import IBus

        self.bus = IBus.Bus.new()
        self.wait_until(self.bus.is_connected, "a connection to ibus-daemon")
        self.wait_until(lambda: {HINDI, VIETNAMESE, HANGUL} <= {engine.get_name()
                                                                for engine in self.bus.list_engines()},
                        f"ibus to list {HINDI}, {VIETNAMESE} and {HANGUL}")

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


def focus(program, name, method):
    program.press(name)
    harness.wait_for_value(program.focus, name, f"the focus in {name}")
    harness.wait_for_value(method.focused, True, f"the input method to have the focus of {name}")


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


FCITX5_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=keyboard-us

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=hangul
Layout=

[Groups/0/Items/2]
Name=anthy
Layout=

[GroupOrder]
0=Default
"""


class Fcitx5:
    """fcitx5 with nothing of the user's: its home and XDG folders in the
    desktop's runtime folder, its profile (the keyboard, hangul and anthy)
    written there, on the desktop's display and session bus with no frontend
    but its own D-Bus one, and steered over its D-Bus interface. Anthy takes
    its home from the user database, not from HOME: nss_wrapper gives it the
    same folder there."""

    def __init__(self, desktop, nss_wrapper):
        home = Path(os.environ["XDG_RUNTIME_DIR"]) / "fcitx5"
        (home / "config" / "fcitx5").mkdir(parents=True)
        (home / "config" / "fcitx5" / "profile").write_text(FCITX5_PROFILE)
        user = pwd.getpwuid(os.getuid())
        users = home / "passwd"
        users.write_text(f"{user.pw_name}:x:{user.pw_uid}:{user.pw_gid}:{user.pw_gecos}:"
                         f"{home}:{user.pw_shell}\n")
        self.log = home / "fcitx5.log"
        with open(self.log, "w") as output:
            desktop.spawn(["fcitx5", "--disable=all",
                           "--enable=xcb,dbus,dbusfrontend,keyboard,hangul,anthy"],
                          stdout=output, stderr=output,
                          env={**os.environ, "HOME": str(home),
                               "XDG_CONFIG_HOME": str(home / "config"),
                               "XDG_DATA_HOME": str(home / "data"),
                               "XDG_CACHE_HOME": str(home / "cache"),
                               "LD_PRELOAD": str(nss_wrapper),
                               "NSS_WRAPPER_PASSWD": str(users),
                               "NSS_WRAPPER_GROUP": "/etc/group"})
        # Asked of the bus itself: a call to fcitx5's name before fcitx5 holds it would have the
        # bus start another fcitx5, with none of the test's settings.
        self.wait_until(lambda: "true" in desktop.tool(
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
            "string:org.fcitx.Fcitx5"), "fcitx5 on the session bus")

    def remote(self, *args):
        """What fcitx5-remote answers."""
        result = subprocess.run(["fcitx5-remote", *args], capture_output=True, text=True,
                                timeout=harness.DEADLINE)
        if result.returncode:
            raise AssertionError(f"fcitx5-remote {' '.join(args)} failed: {result.stderr}")
        return result.stdout.strip()

    def wait_until(self, condition, what):
        try:
            return harness.wait_until(condition, what)
        except AssertionError as error:
            said = self.log.read_text(errors="replace").strip()[-2000:] or "nothing"
            raise AssertionError(f"{error}; fcitx5 said: {said}") from None

    def focused(self):
        """Whether fcitx5 has an input context with the focus."""
        return self.remote() != "0"

    def select(self, engine):
        """Makes `engine` the one the focused input context composes with:
        asked again until it is, since fcitx5 may not yet know which context
        has the focus."""

        def selected():
            self.remote("-s", engine)
            return self.remote("-n") == engine

        self.wait_until(selected, f"fcitx5 to compose with {engine}")


@dataclass
class Engine:
    """An input method's engine: `keys` commit `committed` and leave
    `composing` composed after it; `switch` are the keys that turn it on;
    `left_out` the gestures not tried."""

    name: str
    module: str  # Qt's name for the input method's module
    engine: str
    switch: tuple
    keys: tuple
    committed: str
    composing: str
    left_out: tuple = ()


ENGINES = [
    Engine("fcitx5-hangul", "fcitx", "hangul", (), ("g", "k", "s", "r", "k"), "한", "가",
           ("inside",)),
    Engine("fcitx5-anthy", "fcitx", "anthy", (), tuple("kana"), "", "かな"),
    # ibus-hangul before 1.5.5 commits again, later, on the reset after Qt's commit: a middle
    # click's paste, at its release, races that second commit, in QLineEdit too.
    Engine("ibus-hangul", "ibus", HANGUL, ("Hangul",), ("g", "k", "s", "r", "k"), "한", "가",
           ("inside", "middle click")),
]
# Where the click goes while composing in "34" between its digits, or what is
# done instead: "inside" needs two composed characters.
GESTURES = ("before", "start", "inside", "end", "after", "middle click", "Ctrl+V",
            "right click")
PASTED = "9"


def picture(desktop, box):
    """The screen's pixels in `box` (x, y, width, height)."""
    x, y, width, height = box
    return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                           "-depth", "8", "ppm:-"], capture_output=True, check=True,
                          timeout=harness.DEADLINE).stdout


class Layout:
    """Where side a draws "3", what the engine commits and composes, and "4",
    as that text shows when typed out: the characters' edges from the
    field's left, and the picture of the "4" where the composing text pushes
    it. Taken from the field (QLineEdit's character extents miss its
    margins), for QLineEdit too, which draws its text at the same pixels."""

    def __init__(self, desktop, program, engine):
        text = "3" + engine.committed + engine.composing + "4"
        program.set_field(harness.SEITE_A, text, paste=True)
        # Shown from its start.
        desktop.key("Home")
        harness.wait_for_value(lambda: caret(program, harness.SEITE_A), 0, "the caret at the start")
        accessible = program.controls[harness.SEITE_A].queryText()
        boxes = [accessible.getCharacterExtents(i, harness._atspi().DESKTOP_COORDS)
                 for i in range(len(text))]
        left, top = field_corner(program)
        self.edges = [boxes[0][0] - left] + [x + width - left for x, _, width, _ in boxes]
        self.y = boxes[0][1] + boxes[0][3] // 2 - top
        # Clear of the caret on either side.
        x, y, width, height = boxes[-1]
        self.four = (x + 2 - left, y - top, width - 4, height)
        self.start = 1 + len(engine.committed)
        self.end = self.start + len(engine.composing)

    def four_in(self, program):
        left, top = field_corner(program)
        x, y, width, height = self.four
        return (left + x, top + y, width, height)

    def four_shown(self, desktop, program, engine):
        """The "4" as `program` draws it after the text typed out."""
        program.set_field(harness.SEITE_A, "3" + engine.committed + engine.composing + "4",
                          paste=True)
        desktop.key("Home")
        harness.wait_for_value(lambda: caret(program, harness.SEITE_A), 0, "the caret at the start")
        return picture(desktop, self.four_in(program))


def field_corner(program):
    extents = program.controls[harness.SEITE_A].queryComponent().getExtents(
        harness._atspi().DESKTOP_COORDS)
    return extents.x, extents.y


def set_primary(desktop, text):
    server = desktop.spawn(["xclip", "-selection", "primary", "-quiet"], stdin=subprocess.PIPE,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server.stdin.write(text.encode())
    server.stdin.close()
    harness.wait_for_value(lambda: desktop.tool("xclip", "-selection", "primary", "-o",
                                                check=False), text, "xclip to own PRIMARY")


def click_while_composing(desktop, method, executable, engine, layout=None):
    """Runs every gesture under `engine` in a new instance of `executable`,
    at the places of `layout` (taken from it if None); returns the text and
    the caret of side a after each, once the input method has sent
    everything (a key after Return has come back), and the layout."""
    program = desktop.start(executable, "de_DE.UTF-8", environment={"QT_IM_MODULE": engine.module})
    focus(program, harness.SEITE_A, method)
    layout = layout or Layout(desktop, program, engine)
    four = layout.four_in(program)
    four_shown = layout.four_shown(desktop, program, engine)
    left, top = field_corner(program)
    method.select(engine.engine)
    for key in engine.switch:
        desktop.key(key)
    seen = {}
    for gesture in GESTURES:
        if gesture in engine.left_out:
            continue
        # By keys: a click would make a double click of the gesture's.
        desktop.set_clipboard("34")
        desktop.key("ctrl+a", "ctrl+v", "Left")
        harness.wait_for_value(lambda: caret(program, harness.SEITE_A), 1, "the caret after 3")
        desktop.key(*engine.keys)
        harness.wait_for_value(lambda: program.text(harness.SEITE_A),
                               "3" + engine.committed + "4", f"{engine.name} to commit")
        # The click must not overtake keys the input method still composes.
        harness.wait_until(lambda: picture(desktop, four) == four_shown,
                           f"{engine.name} to show {engine.composing}")
        edges = [left + edge for edge in layout.edges]
        y = top + layout.y
        at = {"before": edges[0] + 1, "start": edges[layout.start],
              "inside": edges[layout.start + 1], "end": edges[layout.end],
              "after": edges[-1] + 8, "middle click": edges[0] + 1,
              "right click": edges[0] + 1}.get(gesture)
        if gesture == "middle click":
            set_primary(desktop, PASTED)
            desktop.tool("xdotool", "mousemove", at, y, "click", "2")
        elif gesture == "right click":
            desktop.tool("xdotool", "mousemove", at, y, "click", "3")
        elif gesture == "Ctrl+V":
            desktop.set_clipboard(PASTED)
            desktop.key("ctrl+v")
        else:
            desktop.click(at, y)
        desktop.key("Return")
        # Committed by Return if not before (anthy takes Ctrl+V while composing).
        pieces = ("3", "4", engine.committed, engine.composing)
        what = f"{executable.name}, {engine.name}, {gesture}: the composed text in side a"
        try:
            harness.wait_until(lambda: all(piece in program.text(harness.SEITE_A)
                                           for piece in pieces), what)
        except AssertionError as error:
            raise AssertionError(f"{error}; it holds {program.text(harness.SEITE_A)!r}") from None
        at_caret = caret(program, harness.SEITE_A)
        # Keys are taken in order: once End has come back, the input method has sent all.
        desktop.key("End")
        harness.wait_for_value(lambda: caret(program, harness.SEITE_A),
                               len(program.text(harness.SEITE_A)), "End to come back")
        seen[gesture] = (program.text(harness.SEITE_A), at_caret)
    program.process.terminate()
    program.wait_exit()
    return seen, layout


def without_padding(text, caret):
    """QLineEdit's text and caret without the blanks it pads a commit past
    the text's end with."""
    blanks = text.count(" ")
    return text.replace(" ", ""), caret - blanks


def test():
    options = harness.parser(__doc__)
    options.add_argument("--qt-window", type=Path, required=True,
                         help="the same window built with Qt's own controls")
    options.add_argument("--nss-wrapper", type=Path, required=True,
                         help="nss_wrapper's library, which gives fcitx5 a home of its own")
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
        program.process.terminate()
        program.wait_exit()

        fcitx5 = Fcitx5(desktop, arguments.nss_wrapper)
        for engine in ENGINES:
            method = fcitx5 if engine.module == "fcitx" else ibus
            ours, layout = click_while_composing(desktop, method, arguments.program, engine)
            by_qt, _ = click_while_composing(desktop, method, arguments.qt_window, engine, layout)
            for gesture, theirs in by_qt.items():
                if gesture == "after":
                    theirs = without_padding(*theirs)
                harness.expect_equal(ours[gesture], theirs,
                                     f"{engine.name}, {gesture}: text and caret beside QLineEdit's")
                print(f"ok   {engine.name}, {gesture}: {ours[gesture][0]!r}, "
                      f"caret {ours[gesture][1]}", flush=True)


if __name__ == "__main__":
    harness.main(test)
