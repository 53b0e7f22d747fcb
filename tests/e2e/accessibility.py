# SPDX-License-Identifier: MIT
"""What a screen reader gets through AT-SPI: every field named by its label,
described by its unit and in the states of a one-line entry, the buttons by
their captions, every relation answered by its target, and the error and about
boxes as alerts with their texts."""

from dataclasses import dataclass

import harness


@dataclass
class Control:
    """A control of the main window, found by its accessible name."""

    name: str
    role: str
    description: str = ""
    read_only: bool = False

    def run(self, context):
        control = context.program.controls[self.name]
        found = (harness.role(control), control.description,
                 "read only" in harness.states(control), "focusable" in harness.states(control))
        harness.expect_equal(found, (self.role, self.description, self.read_only, True),
                             f"{self.name}: role, description, read-only and focusable")
        if self.role == "text":
            # A one-line entry, as GTK's entries say, editable or read-only.
            harness.expect_equal(
                harness.states(control) - {"focused"},
                {"enabled", "sensitive", "focusable", "showing", "visible", "single line",
                 "read only" if self.read_only else "editable"}, f"{self.name}: its states")
            # The name comes from the label whose buddy the field is.
            labels = harness.relation_targets(control, "RELATION_LABELLED_BY")
            harness.expect_equal(self.name in labels, True, f"{self.name} labelled by {labels}")


@dataclass
class Heading:
    """The heading panel, read as the program's name and version, where its
    caption spaces the letters out."""

    name: str

    def run(self, context):
        labels = [child.name for child in harness.descendants(context.program.form)
                  if harness.role(child) == "label"]
        harness.expect_equal(labels[0], harness.CAPTION, f"{self.name} among labels {labels}")


# Each relation and the one its target must answer it with.
RECIPROCAL = {"RELATION_LABEL_FOR": "RELATION_LABELLED_BY",
              "RELATION_CONTROLLER_FOR": "RELATION_CONTROLLED_BY",
              "RELATION_DESCRIPTION_FOR": "RELATION_DESCRIBED_BY",
              "RELATION_FLOWS_TO": "RELATION_FLOWS_FROM",
              "RELATION_EMBEDS": "RELATION_EMBEDDED_BY",
              "RELATION_NODE_PARENT_OF": "RELATION_NODE_CHILD_OF"}
RECIPROCAL.update({answer: relation for relation, answer in RECIPROCAL.items()})


@dataclass
class Reciprocal:
    """Every relation of every object in the window is answered by its
    target (a button controls the window it is bound to, and the window
    names it as its controller), as accerciser's validator checks."""

    name: str

    def run(self, context):
        atspi = harness._atspi()
        types = {getattr(atspi, name): name for name in RECIPROCAL}
        form = context.program.form
        missing = []
        for source in [form] + list(harness.descendants(form)):
            for entry in source.getRelationSet():
                relation = types.get(entry.getRelationType())
                if relation is None:
                    continue
                answer = getattr(atspi, RECIPROCAL[relation])
                for target in (entry.getTarget(i) for i in range(entry.getNTargets())):
                    if not any(back.getRelationType() == answer
                               and any(back.getTarget(i) == source
                                       for i in range(back.getNTargets()))
                               for back in target.getRelationSet()):
                        missing.append(f"{source.name!r} {relation} {target.name!r}")
        harness.expect_equal(missing, [], f"{self.name}: relations without their reciprocal")


@dataclass
class Alert:
    """Opens a box with `keys` and expects it announced as an alert with its
    name and text, the focus on its one button "OK"."""

    name: str
    keys: tuple
    box_name: str
    text: str

    def run(self, context):
        context.desktop.key(*self.keys)
        box = context.program.wait_box()
        buttons = [(child.name, "focused" in harness.states(child))
                   for child in harness.descendants(box.accessible)
                   if harness.role(child) == "push button"]
        harness.expect_equal((box.role, box.name, box.text, buttons),
                             ("alert", self.box_name, self.text, [("OK", True)]), self.name)
        context.desktop.key("Escape")
        context.program.wait_ready()


CASES = [
    *(Control(field, "text", harness.UNITS[field], read_only=field in harness.RESULTS)
      for field in harness.FIELDS),
    *(Control(button, "push button") for button in harness.BUTTONS),
    Heading("the heading"),
    Reciprocal("every relation answered"),
    # The focus starts in side a, which is empty.
    Alert("the error box", ("alt+b",), "orvelkan", "'' ist kein gültiger Integerwert."),
    Alert("the about box", harness.TO_INFORMATION + ("space",), harness.ABOUT_CAPTION,
          "\n".join(harness.ABOUT_LINES)),
]


def test():
    arguments = harness.parser(__doc__).parse_args()
    with harness.Desktop(arguments.artifacts, "accessibility") as desktop:
        program = desktop.start(arguments.program, "de_DE.UTF-8")
        harness.expect_equal((harness.role(program.form), program.form.name), ("frame", harness.CAPTION),
                             "the window's accessible role and name")
        harness.run_cases(CASES, harness.Context(program))


if __name__ == "__main__":
    harness.main(test)
