# SPDX-License-Identifier: MIT
"""QT_SCALE_FACTOR that Qt cannot use (not above 0, not finite, no number at
all, which Qt silently ignores): one line on standard error naming the
variable and its value, and exit status 1, before any display is opened. A
usable value, or an empty one, goes on to open the display (here: there is
none, which the program then says)."""

import os
import re
import subprocess
from dataclasses import dataclass

import harness

REJECTED = re.compile(r'orvelkan: QT_SCALE_FACTOR="(?P<value>.*)" ist kein Vergrößerungsfaktor, '
                      r"den Qt verwenden kann\. Erlaubt ist eine Zahl größer als 0, mit Punkt "
                      r"\(etwa 1\.5\); ohne QT_SCALE_FACTOR gilt 1\.")
NO_DISPLAY = "orvelkan: Keine Anzeige ließ sich öffnen."


def run(program, value):
    env = {key: item for key, item in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY") and not key.startswith("QT_")}
    env.update(LC_ALL="C.UTF-8", QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=value)
    return subprocess.run([program], env=env, capture_output=True, text=True,
                          timeout=harness.DEADLINE)


@dataclass
class Unusable:
    """The value is refused; `shown` is how the line shows it."""

    name: str
    value: str
    shown: str = None

    def run(self, context):
        result = run(context, self.value)
        harness.expect_equal(result.returncode, 1, "the exit status")
        lines = result.stderr.splitlines()
        harness.expect_equal(len(lines), 1, f"the lines on standard error ({lines})")
        match = REJECTED.fullmatch(lines[0])
        harness.expect_equal(match and match["value"], self.shown or self.value,
                             f"the line {lines[0]!r}")


@dataclass
class Usable:
    """The value passes: the program goes on to open its display."""

    name: str
    value: str

    def run(self, context):
        result = run(context, self.value)
        harness.expect_equal((result.returncode, result.stderr.startswith(NO_DISPLAY)), (1, True),
                             f"the exit status and the line {result.stderr!r}")


CASES = [
    Unusable("negative", "-1"),
    Unusable("zero", "0"),
    Unusable("not a number", "nan"),
    Unusable("infinite", "inf"),
    Unusable("too large for a double", "1e999"),
    Unusable("a word", "abc"),
    Unusable("a decimal comma", "1,5"),
    Unusable("a line break", "2\nx", "2?x"),
    Usable("a whole number", "2"),
    Usable("a fraction", "1.5"),
    Usable("blanks around it", " 2 "),
    Usable("empty, as unset", ""),
]


def test():
    arguments = harness.parser(__doc__).parse_args()
    harness.run_cases(CASES, str(arguments.program))


if __name__ == "__main__":
    harness.main(test)
