# SPDX-License-Identifier: MIT
"""The program where no display can be opened: one line on standard error that
says so and how the display is chosen, and exit status 1, with no abort and no
core. Where a later platform in QT_QPA_PLATFORM's list starts, Qt's word on the
one that did not still comes through."""

import os
import re
import select
import subprocess
import tempfile
from dataclasses import dataclass

import harness

EXPLAINED = re.compile(r"orvelkan: Keine Anzeige ließ sich öffnen\. Die Anzeige wählen DISPLAY "
                       r"\(X11\), WAYLAND_DISPLAY \(Wayland\) und QT_QPA_PLATFORM \(xcb, wayland\); "
                       r"hier: DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=(?P<platform>.*)")


def environment(runtime, platform):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")
           and not key.startswith("QT_")}
    env.update(XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8", QT_QPA_PLATFORM=platform)
    return env


@dataclass
class NoDisplay:
    """Starts the program with `platform` chosen and no display to open."""

    name: str
    platform: str

    def run(self, context):
        result = subprocess.run([context.program], env=environment(context.runtime, self.platform),
                                capture_output=True, text=True, timeout=harness.DEADLINE)
        harness.expect_equal(result.returncode, 1, "the exit status")
        lines = result.stderr.splitlines()
        harness.expect_equal(len(lines), 1, f"the lines on standard error ({lines})")
        match = EXPLAINED.fullmatch(lines[0])
        harness.expect_equal(match and match["platform"], self.platform, f"the line {lines[0]!r}")


@dataclass
class FallsBack:
    """Starts the program with a platform list whose first entry does not
    exist and whose second starts: Qt's warning about the first is passed on
    once the display is open, and the program runs."""

    name: str

    def run(self, context):
        process = subprocess.Popen([context.program],
                                   env=environment(context.runtime, "bogus;offscreen"),
                                   stderr=subprocess.PIPE, text=True, process_group=0)
        try:
            line = process.stderr.readline() if select.select(
                [process.stderr], [], [], harness.DEADLINE)[0] else ""
            harness.expect_equal(line.strip(),
                                 'qt.qpa.plugin: Could not find the Qt platform plugin "bogus" in ""',
                                 "the first line on standard error")
            harness.expect_equal(process.poll(), None, "the program still running")
        finally:
            process.terminate()
            process.wait(timeout=harness.DEADLINE)


@dataclass
class Context:
    program: str
    runtime: str


CASES = [
    NoDisplay("X11 chosen, no DISPLAY", "xcb"),
    NoDisplay("Wayland chosen, no WAYLAND_DISPLAY", "wayland"),
    NoDisplay("a platform that does not exist", "bogus"),
    NoDisplay("nothing chosen, no display at all", ""),
    FallsBack("a list whose second platform starts"),
]


def test():
    arguments = harness.parser(__doc__).parse_args()
    with tempfile.TemporaryDirectory(prefix="orvelkan-no-display-") as runtime:
        os.chmod(runtime, 0o700)
        harness.run_cases(CASES, Context(str(arguments.program), runtime))


if __name__ == "__main__":
    harness.main(test)
