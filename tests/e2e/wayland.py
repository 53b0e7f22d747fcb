# SPDX-License-Identifier: MIT
"""The program on a real Wayland compositor with Qt's Wayland platform and no
X display of its own: Weston, on its headless backend, or in a window of a
private Xvfb, which gives it a seat with a keyboard, so that it activates
windows as on a desktop (the headless backend has no seat, and no window there
is ever active: the focus at start is checked on the seat alone); or mutter,
nested in a window of a private Xvfb, where Qt draws the title bar, whose
maximise button is clicked on that Xvfb. Weston's protocol log, or the
program's own under mutter, shows the window's title and app id as the program
asked for them; the program is driven through the accessibility interface
(there is no XTest on Wayland: fields get their texts through EditableText,
buttons are pressed through their actions) and read back there: the focus at
start, the results of a calculation, and the error box."""

import os
import re
import shutil
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

import harness
from harness import Shown

SOCKET = "wayland-orvelkan"
# An xdg_toplevel in a protocol log: Weston and libwayland before 1.23 name it
# "xdg_toplevel@35", libwayland 1.23 and later (Debian 13) "xdg_toplevel#35".
TOPLEVEL = r"xdg_toplevel[@#]\d+"
APP_ID = "org.example.Orvelkan"


class Compositor(harness.Session):
    """Weston on the given backend with its desktop shell, or mutter nested
    (the backend "mutter"), a private session bus and the accessibility
    bus."""

    def __init__(self, artifacts, backend):
        super().__init__(artifacts)
        self.backend = backend

    def _failure_screenshot(self):
        return self.screenshot("failure")

    def _start(self):
        harness._become_subreaper()
        self._exit.callback(harness._reap_orphans)
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.runtime = Path(self._exit.enter_context(
            tempfile.TemporaryDirectory(prefix="orvelkan-wayland-")))
        self.runtime.chmod(0o700)
        self.log = self.runtime / "weston.log"
        os.environ.pop("WAYLAND_DISPLAY", None)
        # Weston's own display, where it runs on X11; the program gets none.
        self.display = (harness.start_xvfb(self.spawn, (1024, 768), self.runtime / "xvfb.log")
                        if self.backend != "headless" else None)
        display = self.display
        os.environ.pop("DISPLAY", None)
        os.environ.update(XDG_RUNTIME_DIR=str(self.runtime), WAYLAND_DISPLAY=SOCKET,
                          LC_ALL="C.UTF-8")
        harness.keep_out_of_home(self.runtime)
        if self.backend == "mutter":
            self._start_mutter()
            return

        # The protocol scope logs every request a client makes; --debug lets
        # the screenshooter in.
        self.spawn(["weston", f"--backend={self.backend}-backend.so", "--use-pixman",
                    f"--socket={SOCKET}",
                    "--width=1024", "--height=768", "--idle-time=0", "--debug",
                    "--logger-scopes=log,proto", f"--log={self.log}"],
                   env=dict(os.environ, **({"DISPLAY": display} if display else {})),
                   stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        harness.wait_until(lambda: "launching '" in self.log_text()
                           and (self.runtime / SOCKET).exists(),
                           "Weston to listen and launch its shell")
        self._start_buses()

    def _start_buses(self):
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--print-address=1"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._exit.callback(bus.stdout.close)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = harness._read_line(
            bus.stdout.fileno(), "the session bus to report its address")
        harness._atspi().Registry.getDesktop(0)

    def _start_mutter(self):
        self.log = self.runtime / "program.log"  # the program's protocol log (WAYLAND_DEBUG)
        self._start_buses()  # mutter needs the session bus
        with open(self.runtime / "mutter.log", "w") as output:
            self.spawn(["mutter", "--wayland", "--nested", "--no-x11", "--wayland-display", SOCKET],
                       env=dict(os.environ, DISPLAY=self.display,
                                MUTTER_DEBUG_DUMMY_MODE_SPECS="1024x768"),
                       stdout=output, stderr=output)
        harness.wait_until(lambda: (self.runtime / SOCKET).exists(), "mutter to listen")

    def log_text(self):
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def requests(self, request):
        """The string arguments of every `request` ("set_title", say) made
        to an xdg_toplevel, in order."""
        mark = r"-> " if self.backend == "mutter" else r"rq "
        return re.findall(rf'{mark}{TOPLEVEL}\.{request}\("(.*)"\)', self.log_text())

    def click_maximise(self):
        """Clicks the maximise button of the title bar Qt draws: the window is
        found on the screen by its heading's navy text, its top-right corner
        where the desktop's blue begins above and right of it, and the button
        40 pixels left of that corner, 16 below, where Qt's decoration draws
        it. Returns whether a window was found."""
        shown = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth",
                                "8", "ppm:-"], capture_output=True, check=True,
                               timeout=harness.DEADLINE).stdout
        picture = harness.Picture(shown)
        height = (len(picture.pixels) // 3) // picture.width
        x, y = next(((x, y) for y in range(height) for x in range(picture.width)
                     if picture.pixel(x, y) == (0, 0, 128)), (None, None))
        if x is None:
            return False

        def desktop(pixel):
            red, green, blue = pixel
            return blue > red + 30 and green > red + 15  # navy has no green

        while x < picture.width - 1 and not desktop(picture.pixel(x, y)):
            x += 1
        x -= 5
        while y > 0 and not desktop(picture.pixel(x, y)):
            y -= 1
        for action in (["mousemove", x + 5 - 40, y + 16], ["click", "1"]):
            subprocess.run(["xdotool", *map(str, action)],
                           env=dict(os.environ, DISPLAY=self.display), check=True,
                           timeout=harness.DEADLINE)
        return True

    def screenshot(self, name):
        """Saves the compositor's whole output as
        artifacts/wayland-BACKEND-name.png."""
        path = self.artifacts / f"wayland-{self.backend}-{name}.png"
        if self.backend == "mutter":
            subprocess.run(["import", "-display", self.display, "-window", "root", path],
                           check=True, timeout=harness.DEADLINE)
            return path
        with tempfile.TemporaryDirectory(dir=self.runtime) as folder:
            subprocess.run(["weston-screenshooter"], cwd=folder, check=True,
                           capture_output=True, timeout=harness.DEADLINE)
            shot = next(Path(folder).glob("*.png"))
            # The runtime folder may be on another file system (a tmpfs /tmp).
            shutil.move(shot, path)
        return path


class Program(harness.AccessibleProgram):
    """The running program as the accessibility bus shows it."""

    def __init__(self, compositor, executable):
        # Under mutter the program logs its own requests.
        environment = {"WAYLAND_DEBUG": "1"} if compositor.backend == "mutter" else {}
        with open(compositor.runtime / "program.log", "w") as log:
            super().__init__(compositor, executable, (), "wayland", "de_DE.UTF-8", environment,
                             stderr=log)
        self._find_on_the_bus()

    def set_field(self, name, text):
        self.controls[name].queryEditableText().setTextContents(text)
        harness.wait_for_value(lambda: self.text(name), text, f"{name} to hold {text!r}")


def press(accessible):
    """Runs a control's press action, as a screen reader's user does."""
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise AssertionError(f"{accessible.name} has no press action, only {names}")
    action.doAction(names.index("Press"))


def calculation(context):
    program = context.program
    program.set_field(harness.SEITE_A, "3")
    program.set_field(harness.SEITE_B, "4")
    press(program.controls[harness.BERECHNEN])
    harness.wait_for_value(lambda: program.text(harness.DIAGONALE), "5", "the diagonal")
    print(f"     {context.compositor.screenshot('results')}")
    return {name: program.text(name) for name in harness.RESULTS}


def error_box(context):
    program = context.program
    program.set_field(harness.SEITE_A, "3x")
    press(program.controls[harness.BERECHNEN])
    box = harness.wait_until(lambda: len(program.boxes()) == 1 and program.boxes()[0],
                             "the error box")
    shown = (harness.role(box), box.name,
             [child.name for child in harness.descendants(box)
              if harness.role(child) == "label" and child.name])
    print(f"     {context.compositor.screenshot('error-box')}")
    ok = next(child for child in harness.descendants(box)
              if harness.role(child) == "push button")
    shown += (ok.name,)
    press(ok)
    harness.wait_until(lambda: not program.boxes(), "the error box to close")
    return shown + (program.text(harness.UMFANG),)


def extents(accessible):
    """Where the accessible is in its window, and its size."""
    box = accessible.queryComponent().getExtents(harness._atspi().WINDOW_COORDS)
    return box.x, box.y, box.width, box.height


def maximising(context):
    """Maximises the window by its title bar's button and restores it:
    maximised, it is larger and the controls stay where they were, at their
    sizes; restored, it is its designed size again, and fixed at it. mutter's own key for it
    does nothing to a window of a fixed size."""
    program = context.program
    designed = extents(program.form)[2:]
    controls = {name: extents(control) for name, control in program.controls.items()}
    context.compositor.click_maximise()

    def grown():
        size = extents(program.form)[2:]
        return size if size > designed else None

    maximised = harness.wait_until(grown, "the window to grow")
    print(f"     {context.compositor.screenshot('maximised')}")
    moved = [name for name, control in program.controls.items()
             if extents(control) != controls[name]]
    context.compositor.click_maximise()
    harness.wait_for_value(lambda: extents(program.form)[2:], designed, "the designed size again")
    # No drag makes it larger again: the compositor is told its fixed size last, counted as Qt
    # counts the window's geometry for it: with the title bar Qt draws (Qt 6.8), or without it
    # (Qt 6.4).
    def told():
        log = context.compositor.log_text()
        largest = re.findall(rf"-> {TOPLEVEL}\.set_max_size\((\d+), (\d+)\)", log)[-1]
        framed = re.findall(r"-> xdg_surface[@#]\d+\.set_window_geometry\(-?\d+, -?\d+, "
                            r"(\d+), (\d+)\)", log)[-1]
        return largest if largest in (tuple(map(str, designed)), framed) else None

    harness.wait_until(told, f"the compositor to be told the designed size {designed} as the "
                       "largest, bare or with the title bar")
    return maximised[0] >= 1024 - 10 and maximised[1] >= 768 - 60, moved


def closing(context):
    press(context.program.controls[harness.SCHLIESSEN])
    try:
        return context.program.process.wait(timeout=harness.DEADLINE)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program was still running") from None


@dataclass
class Context:
    compositor: Compositor
    program: Program


FOCUS = "the focus at start in side a"
CASES = [
    Shown("the window's title, as the compositor got it",
          lambda context: context.compositor.requests("set_title"), [harness.CAPTION]),
    Shown("the window's app id, as the compositor got it",
          lambda context: context.compositor.requests("set_app_id"), [APP_ID]),
    Shown("the accessible window", lambda context: (harness.role(context.program.form),
                                                   context.program.form.name),
          ("frame", harness.CAPTION)),
    Shown(FOCUS,
          lambda context: harness.wait_until(context.program.focus, "a control with the focus"),
          harness.SEITE_A),
    Shown("3 and 4 give their results", calculation,
          {harness.UMFANG: "14", harness.FLAECHE: "12", harness.DIAGONALE: "5"}),
    Shown("3x brings the error box; the results stay", error_box,
          ("alert", "orvelkan", ["'3x' ist kein gültiger Integerwert."], "OK", "14")),
    Shown("the close button ends the program with exit code 0", closing, 0),
]
MAXIMISING = Shown("maximised by its title bar's button, it takes the output, the controls stay where they "
                   "are; restored, it is as designed", maximising, (True, []))


def test():
    options = harness.parser(__doc__)
    options.add_argument("backend", choices=("headless", "x11", "mutter"),
                         help="Weston's backend, or mutter")
    arguments = options.parse_args()
    cases = [case for case in CASES if arguments.backend != "headless" or case.name != FOCUS]
    if arguments.backend == "mutter":
        cases.insert(cases.index(next(case for case in cases if case.name == FOCUS)) + 1,
                     MAXIMISING)
    with Compositor(arguments.artifacts, arguments.backend) as compositor:
        program = Program(compositor, arguments.program)
        harness.wait_until(lambda: compositor.requests("set_app_id"), "the window to come up")
        print(f"     {compositor.screenshot('window')}")
        harness.run_cases(cases, Context(compositor, program))


if __name__ == "__main__":
    harness.main(test)
