# SPDX-License-Identifier: MIT
"""Orca, Debian's screen reader, with speech and braille off, each test's Orca
in a process namespace, home and settings of its own, so that it neither finds
nor ends another Orca (the user's own, another run's). Reading (the default):
Orca reads the program while a user types "ab cd" into each side and moves by
words (Ctrl+Left, Ctrl+Right, Home, End) in every field: after each field the
program still answers over AT-SPI and a key still types. Orca reads the word at
the caret after each move, the text's end included; its log is kept with the
screenshots (orca-reading-debug.log), and it is read for what Orca said: the
error box's text once, the three results once after Berechnen, and a result
reached by Tab with its label. Mouse review (mouse-review): at a scale of 2,
Orca names the button drawn under the pointer (orca-mouse-review-debug.log).
Skipped where orca is not installed (tests/e2e/CMakeLists.txt), where no
process namespace can be made, and for mouse review where nothing serves the
pointer's motion to Orca."""

import contextlib
import json
import os
import re
import signal
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

import harness
import scaled

TEXT = "ab cd"


class Skipped(Exception):
    """What this system lacks for the test to run without touching another
    Orca."""


# Mounts a /proc of the namespace's own over the inherited one, private to the new mount
# namespace, and runs the command. Propagation is changed on /proc alone: inside a chroot (the
# fresh Debian roots) the root is no mount point, and unshare's own change of it fails.
OWN_PROC = 'mount --make-private /proc && mount -t proc proc /proc && exec "$@"'


def own_process_namespace():
    """The command that runs a program in a process namespace of its own, with
    its own view of /proc. Every Orca release looks for other Orcas of the
    same user by name (pgrep) and refuses to start beside one, or with
    --replace ends them all: in a namespace of its own it sees none and ends
    none. Skipped where the system allows no such namespace."""
    tried = []
    for user in ([], ["--user", "--map-current-user"]):
        command = ["unshare", *user, "--pid", "--fork", "--kill-child", "--mount",
                   "--propagation", "unchanged", "sh", "-c", OWN_PROC, "sh"]
        probe = subprocess.run(command + ["true"], capture_output=True, text=True)
        if probe.returncode == 0:
            return command
        tried.append(f"{' '.join(command[:-4])}: {probe.stderr.strip()}")
    raise Skipped("Orca needs a process namespace of its own, so that it neither finds nor ends "
                  f"another Orca, and none can be made here ({'; '.join(tried)})")


def orca_options():
    """The options this Orca release takes, as its help lists them."""
    return subprocess.run(["orca", "--help"], capture_output=True, text=True).stdout


def write_settings(folder, mouse_review=False):
    """Orca's settings in a folder of the test's own, in both forms Orca reads
    them: speech and braille off, mouse review on if asked. Orca 48 and
    earlier read user-settings.conf (the folder given by --user-prefs, its
    default under XDG_DATA_HOME); later releases read GSettings, here from a
    keyfile under XDG_CONFIG_HOME, and have no options for them."""
    data, config = folder / "data", folder / "config"
    prefs = data / "orca"
    prefs.mkdir(parents=True, exist_ok=True)
    general = {"enableSpeech": False, "enableBraille": False, "enableMouseReview": mouse_review}
    (prefs / "user-settings.conf").write_text(json.dumps({
        "general": general, "pronunciations": {}, "keybindings": {},
        "profiles": {"default": {"profile": ["Default", "default"], **general,
                                 "pronunciations": {}, "keybindings": {}}}}))
    keyfile = config / "glib-2.0" / "settings" / "keyfile"
    keyfile.parent.mkdir(parents=True, exist_ok=True)
    keyfile.write_text("[org/gnome/orca/default/speech]\nenable=false\n\n"
                       "[org/gnome/orca/default/braille]\nenabled=false\n\n"
                       "[org/gnome/orca/default/mouse-review]\n"
                       f"enabled={'true' if mouse_review else 'false'}\n")
    return prefs


def descends_from(pid, ancestor):
    """Whether process `pid` is `ancestor` or one of its descendants."""
    while pid > 1:
        if pid == ancestor:
            return True
        try:
            pid = int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            return False
    return pid == ancestor


def start_orca(desktop, folder, log, mouse_review=False):
    """Starts an Orca of the test's own on the desktop's buses: its own
    process namespace, home, settings and runtime folder in `folder`, so that
    it neither sees nor ends any other Orca, and speaks nothing aloud. Waits
    until that Orca, found by its process, is on the accessibility bus, and
    returns its process."""
    namespace = own_process_namespace()
    options = orca_options()
    prefs = write_settings(folder, mouse_review)
    runtime = folder / "runtime"
    runtime.mkdir(mode=0o700, exist_ok=True)
    environment = dict(os.environ, HOME=str(folder), XDG_CONFIG_HOME=str(folder / "config"),
                       XDG_DATA_HOME=str(folder / "data"), XDG_CACHE_HOME=str(folder / "cache"),
                       XDG_RUNTIME_DIR=str(runtime), GSETTINGS_BACKEND="keyfile")
    arguments = ["--debug-file", log]
    if "--user-prefs" in options:
        arguments += ["--user-prefs", prefs]
    if "--disable" in options:
        for part in ("speech", "braille", "main-window", "splash-window"):
            arguments += ["--disable", part]
    orca = desktop.spawn([*namespace, "orca", *arguments], env=environment,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    import pyatspi

    def on_the_bus():
        if orca.poll() is not None:
            raise AssertionError(f"Orca ended with exit code {orca.returncode}")
        return any(app is not None and app.name.lower() == "orca"
                   and descends_from(app.get_process_id(), orca.pid)
                   for app in pyatspi.Registry.getDesktop(0))

    harness.wait_until(on_the_bus, "the test's Orca on the accessibility bus")
    return orca


def end_orca(orca):
    """Ends the test's Orca, which writes out its log as it ends: the whole
    process group, since the namespace's first process passes on no signal."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(orca.pid, signal.SIGTERM)
    orca.wait(timeout=harness.DEADLINE)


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


# What Orca says after Berechnen with sides 3 and 4: the results as the window shows them.
RESULTS_SAID = ("Umfang: 14 cm", "Fläche: 12 cm²", "Diagonale: 5 cm")


def said(log):
    """What Orca's log has it say so far, an utterance a line. With speech
    off, Orca 49 and later log no message they present, an application's
    announcement among them, only the event that brings it: an announcement
    Orca took from the queue is one line, marked as such."""
    lines = []
    for line in log.read_text(errors="replace").splitlines():
        if "SPEECH OUTPUT: " in line:
            lines.append(line.split("SPEECH OUTPUT: ", 1)[1])
        elif "Dequeued object:announcement" in line:
            lines.append(ANNOUNCED + line.split("Dequeued object:announcement", 1)[1])
    return lines


ANNOUNCED = "announcement taken: "


def says_the_results(line):
    return all(result in line for result in RESULTS_SAID)


def results_said(lines):
    """The utterances that say the results; the announcements that bring them
    where Orca logs no message."""
    spoken = [line for line in lines if says_the_results(line) and not line.startswith(ANNOUNCED)]
    return spoken or [line for line in lines if says_the_results(line)]


def wait_said(context, log, condition, what):
    """Waits until what Orca said meets `condition`. Orca writes its log in
    blocks: each Shift pressed adds to it, until the block is out."""

    def out():
        context.desktop.key("shift")
        return condition(said(log))

    harness.wait_until(out, what)


@dataclass
class Calculated:
    """Sides 3 and 4, Alt+B: Orca says the three results with their labels
    and units, the focus staying in side b; how often it said them is read
    once Orca has ended."""

    name: str
    log: Path

    def run(self, context):
        program = context.program
        program.set_field(harness.SEITE_A, "3")
        program.set_field(harness.SEITE_B, "4")
        context.desktop.key("alt+b")
        harness.wait_for_value(lambda: program.text(harness.DIAGONALE), "5", "the results")
        wait_said(context, self.log, results_said,
                  f"Orca to say {', '.join(RESULTS_SAID)}")


@dataclass
class TabToResult:
    """After the calculation, Tab from side b to the perimeter: Orca says the
    field's label, then its text. The results were written with the caret at
    their start, and Tab's select-all moves it: a move told before the focus
    had Orca take it for the focus and read the text alone."""

    name: str
    log: Path

    def run(self, context):
        program = context.program
        harness.wait_for_value(program.focus, harness.SEITE_B, "the focus in side b")
        calculated = max(i for i, line in enumerate(said(self.log)) if says_the_results(line))
        tabs = harness.FOCUS_ORDER.index(harness.UMFANG) - harness.FOCUS_ORDER.index(harness.SEITE_B)
        context.desktop.key(*("Tab",) * tabs)
        harness.wait_for_value(program.focus, harness.UMFANG, "the focus in the perimeter")

        def label_then_text(lines):
            lines = lines[calculated + 1:]
            label = next((i for i, line in enumerate(lines) if harness.UMFANG in line), None)
            return label is not None and any("14" in line for line in lines[label:])

        try:
            wait_said(context, self.log, label_then_text,
                      f"Orca to say {harness.UMFANG!r}, then the field's text")
        except AssertionError as error:
            raise AssertionError(f"{error}; it said {said(self.log)[calculated + 1:]}") from None


def expect_results_said_once(log):
    """Orca's log, in full once Orca has ended, has it say the results once,
    and nothing of them with the error box."""
    lines = said(log)
    harness.expect_equal(len(results_said(lines)), 1,
                         f"how often Orca said the results: {results_said(lines)}")
    box = said_of_the_box(log) or []
    box = box[:next((i for i, line in enumerate(box) if "OK" in line), len(box)) + 1]
    harness.expect_equal([line for line in box if harness.UMFANG in line], [],
                         "what Orca said of the results with the error box")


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
        ErrorBox("the error box said by Orca", log),
        Calculated("the results said after Berechnen", log),
        TabToResult("a result reached by Tab said with its label", log)]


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


def pointer_motion_served(desktop):
    """Whether Orca gets the pointer's motion here: through at-spi2-core's
    registry before 2.60; from 2.60 on only through Atspi.Device, which the
    compositor serves (org.freedesktop.a11y.Manager on the session bus, GNOME's
    and not openbox); the reason where it does not."""
    from gi.repository import Atspi, Gio, GLib

    version = tuple(Atspi.get_version()) if hasattr(Atspi, "get_version") else (2, 0, 0)
    if version < (2, 60):
        return None
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameHasOwner",
                          GLib.Variant("(s)", ("org.freedesktop.a11y.Manager",)),
                          GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    if owned:
        return None
    return (f"at-spi2-core {'.'.join(map(str, version))} hands Orca the pointer's motion only "
            "from a compositor that serves org.freedesktop.a11y.Manager, and the test's desktop "
            "(openbox) serves none")


def review_with_the_mouse(desktop, executable, folder, log):
    """Orca's mouse review at a scale of 2: the pointer moved to the middle of
    "Berechnen" as drawn (its place at scale 1 times 2, from the window's
    top-left on the X server), Orca names the object under it "Berechnen".
    (Orca 43 logs "Object at", 48 "Object in" the window, with the name.)
    Orca's log is written out in blocks: the pointer goes on moving inside
    the button, a pixel at a time, until the block that names it is out."""
    places = scaled.places_at_scale_1(desktop, executable)
    # Mouse review on, from Orca's start, in its settings.
    orca = start_orca(desktop, folder, log, mouse_review=True)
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
        end_orca(orca)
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
    try:
        own_process_namespace()
    except Skipped as reason:
        print(f"skipped: {reason}")
        return
    with tempfile.TemporaryDirectory(prefix="orvelkan-orca-") as folder, \
            harness.Desktop(arguments.artifacts, f"orca-{arguments.mode}", screen) as desktop:
        log = Path(arguments.artifacts) / f"orca-{arguments.mode}-debug.log"
        if arguments.mode == "mouse-review":
            unserved = pointer_motion_served(desktop)
            if unserved:
                print(f"skipped: {unserved}")
                return
            review_with_the_mouse(desktop, arguments.program, Path(folder), log)
            return
        orca = start_orca(desktop, Path(folder), log)
        program = desktop.start(arguments.program, "de_DE.UTF-8")
        harness.run_cases(cases(log), Context(program))
        end_orca(orca)
        expect_said_once(log, "ist kein gültiger Integerwert")
        print("ok   Orca said the error box's text once")
        expect_results_said_once(log)
        print("ok   Orca said the results once, none with the error box")


if __name__ == "__main__":
    harness.main(test)
