#!/usr/bin/env python3
"""The Qt window as a screen reader reads it: its tree over AT-SPI.

    accessibility_test.py --program DAPPLEORB [unittest arguments]

The test owns its X server (Xvfb on a display it finds free, with openbox on it) and its session
bus: it starts both, then runs its cases again inside dbus-run-session, where the accessibility
bus and its registry start on demand. Each case starts the program with Qt's accessibility on
and reads the window's tree with pyatspi, as a screen reader does; keys go through the X server
(xdotool), as from a keyboard, and the Draw button is pressed through its accessible action.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None

# The window's controls as a screen reader names them: (role, name), every one of them.
NAMED_CONTROLS = sorted([
    ("image", "Рисунок"),
    ("label", "Шаг: 3"), ("label", "Кол-во: 3"), ("label", "Размер рисунка"),
    ("label", "R: 1"), ("label", "G: 4"), ("label", "B: 2"),
    ("push button", "Рисовать"), ("push button", "Сохранить"), ("push button", "Выход"),
    ("progress bar", "Ход рисования"),
    ("scroll bar", "Шаг"), ("scroll bar", "Кол-во"), ("scroll bar", "R"), ("scroll bar", "G"),
    ("scroll bar", "B"),
])
# Each bar's name and first position.
FIRST_POSITIONS = {"Шаг": 3, "Кол-во": 3, "R": 1, "G": 4, "B": 2}
EMPTY_PICTURE = "Пусто"


def wait_for(condition, what, timeout=30):
    """The first true answer of condition within the time, polled; fails naming what."""
    deadline = time.monotonic() + timeout
    while True:
        answer = condition()
        if answer:
            return answer
        if time.monotonic() > deadline:
            raise AssertionError("waited %d s for %s" % (timeout, what))
        time.sleep(0.05)


# --- The test's own display and session bus -----------------------------------------------------

def run_on_own_display_and_bus(argv):
    """Starts Xvfb and openbox, runs this script inside dbus-run-session there, stops both."""
    started = []
    runtime = tempfile.mkdtemp(prefix="dappleorb-a11y-")
    try:
        ready_read, ready_write = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(ready_write), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"], pass_fds=[ready_write], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        started.append(server)
        os.close(ready_write)
        with os.fdopen(ready_read) as ready:
            display = ready.readline().strip()  # written once the server takes connections
        if not display.isdigit():
            print("Xvfb named no display", file=sys.stderr)
            return 1
        environment = dict(os.environ, DISPLAY=":" + display, XDG_RUNTIME_DIR=runtime)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            environment.pop(name, None)
        started.append(subprocess.Popen(["openbox"], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: subprocess.run(["wmctrl", "-m"], env=environment,
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0,
                 "openbox to answer", timeout=20)
        inner = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inner"]
                               + argv, env=environment, timeout=240)
        return inner.returncode
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait(timeout=30)
        shutil.rmtree(runtime, ignore_errors=True)


# --- Reading the tree ---------------------------------------------------------------------------

def descendants(accessible):
    for child in accessible:
        if child is not None:
            yield child
            yield from descendants(child)


def tree(accessible, depth=0):
    """The tree as lines of role, name, description and value, for messages."""
    line = "  " * depth + "%s %r" % (accessible.getRoleName(), accessible.name)
    if accessible.description:
        line += " description=%r" % accessible.description
    value = value_of(accessible)
    if value is not None:
        line += " value=%s" % value
    return "\n".join([line] + [tree(child, depth + 1) for child in accessible if child])


def value_of(accessible):
    try:
        return accessible.queryValue().currentValue
    except NotImplementedError:
        return None


def related(accessible, relation):
    """The targets of one kind of relation of the object."""
    return [r.getTarget(i) for r in accessible.getRelationSet()
            if r.getRelationType() == relation for i in range(r.getNTargets())]


class AccessibleWindowCase(unittest.TestCase):
    """A fresh program for each case, its frame found on the accessibility bus."""

    def setUp(self):
        import pyatspi
        self.pyatspi = pyatspi
        environment = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.folder = tempfile.mkdtemp(prefix="dappleorb-a11y-case-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.program = subprocess.Popen([ARGS.program], env=environment, cwd=self.folder)
        self.addCleanup(self.end_program)
        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            if self.program.poll() is not None:
                raise AssertionError("the program ended with status %d" % self.program.returncode)
            desktop.clear_cache()
            return next((a for a in desktop if a is not None
                         and a.get_process_id() == self.program.pid and a.childCount > 0), None)

        self.application = wait_for(application, "the program on the accessibility bus")
        # Shown, active and with the focus on the first bar, as the window starts.
        wait_for(lambda: self.focused() is not None, "a control of the window to have the focus")

    def end_program(self):
        if self.program.poll() is None:
            self.program.terminate()
            self.program.wait(timeout=30)

    def fresh(self):
        """The program's tree as it is now, not as a cache kept it."""
        self.application.clear_cache()
        return self.application

    def frame(self):
        frames = [c for c in self.fresh() if c.getRole() == self.pyatspi.ROLE_FRAME]
        self.assertEqual(1, len(frames), tree(self.application))
        return frames[0]

    def controls(self):
        return list(descendants(self.frame()))

    def control(self, role, name):
        found = [c for c in self.controls() if c.getRoleName() == role and c.name == name]
        self.assertEqual(1, len(found), "one %s named %r in\n%s" % (role, name,
                                                                     tree(self.application)))
        return found[0]

    def focused(self):
        return next((c for c in self.controls()
                     if c.getState().contains(self.pyatspi.STATE_FOCUSED)), None)

    def readout_of(self, bar):
        labels = related(bar, self.pyatspi.RELATION_LABELLED_BY)
        self.assertEqual(1, len(labels), "the bar %r has one label" % bar.name)
        self.assertEqual([bar.name], [b.name for b in related(labels[0],
                                                              self.pyatspi.RELATION_LABEL_FOR)])
        return labels[0]

    def assert_bar_reads_as_its_readout(self, bar_name, position):
        bar = self.control("scroll bar", bar_name)
        self.assertEqual(position, value_of(bar))
        self.assertEqual("%s: %d" % (bar_name, position), self.readout_of(bar).name)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True,
                       timeout=30)

    def picture_description(self):
        return self.control("image", "Рисунок").description

    def press(self, button):
        action = self.control("push button", button).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn("Press", names)
        self.assertTrue(action.doAction(names.index("Press")))


class TreeTest(AccessibleWindowCase):
    def test_every_control_is_named(self):
        frame = self.frame()
        self.assertEqual("Dappleorb", frame.name)
        controls = self.controls()
        named = sorted((c.getRoleName(), c.name) for c in controls
                       if c.getRole() != self.pyatspi.ROLE_PANEL)
        self.assertEqual(NAMED_CONTROLS, named, tree(self.application))
        # Only the column that holds the controls goes without a name.
        for control in controls:
            if not control.name:
                self.assertEqual(self.pyatspi.ROLE_PANEL, control.getRole())
                self.assertGreater(control.childCount, 0)
        for bar_name, position in FIRST_POSITIONS.items():
            with self.subTest(bar=bar_name):
                self.assert_bar_reads_as_its_readout(bar_name, position)
        self.assertEqual("Шаг", self.focused().name)

    def test_the_size_readout_says_the_pictures_size(self):
        picture = self.control("image", "Рисунок").queryComponent()
        size = picture.getSize()
        readout = self.control("label", "Размер рисунка")
        self.assertEqual("%dx%d" % (size[0], size[1]), readout.description)
        # The window made smaller: both follow.
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.program.pid), "--name", "^Dappleorb$"], check=True,
                               capture_output=True, text=True, timeout=30).stdout.split()
        self.assertEqual(1, len(shown), "one window shown")
        subprocess.run(["xdotool", "windowsize", shown[0], "500", "380"], check=True, timeout=30)
        wait_for(lambda: picture.getSize() != size, "the picture area to shrink")
        shrunk = picture.getSize()
        wait_for(lambda: self.control("label", "Размер рисунка").description
                 == "%dx%d" % (shrunk[0], shrunk[1]), "the size readout to follow")


class BarsTest(AccessibleWindowCase):
    # (bar, keys pressed on it, its position after them); each bar starts where the rows before
    # left it.
    KEY_CASES = [
        ("Шаг", ["Right"], 4),
        ("Шаг", ["End"], 9),
        ("Кол-во", ["Next"], 13),
        ("Кол-во", ["Left", "Left"], 11),
        ("R", ["End"], 6),
        ("G", ["Left"], 3),
        ("B", ["Prior"], 1),
        ("Шаг", ["Home"], 1),
    ]

    def test_name_and_value_after_keys(self):
        positions = dict(FIRST_POSITIONS)
        for bar_name, keys, expected in self.KEY_CASES:
            with self.subTest(bar=bar_name, keys=keys):
                self.control("scroll bar", bar_name).queryComponent().grabFocus()
                wait_for(lambda: (self.focused() or self.frame()).name == bar_name,
                         "the focus on %s" % bar_name)
                self.key(*keys)
                wait_for(lambda: value_of(self.control("scroll bar", bar_name)) == expected,
                         "%s at %d" % (bar_name, expected))
                positions[bar_name] = expected
                # Every bar keeps its name, and its value reads as its readout does.
                for name, position in positions.items():
                    self.assert_bar_reads_as_its_readout(name, position)


class PictureTest(AccessibleWindowCase):
    def test_description_before_and_after_a_draw(self):
        self.assertEqual(EMPTY_PICTURE, self.picture_description())
        for step_keys, step, seeds_keys, seeds in ((["Right", "Right"], 5, ["Next"], 13),
                                                   (["Home"], 1, ["End"], 99)):
            with self.subTest(step=step, seeds=seeds):
                self.control("scroll bar", "Шаг").queryComponent().grabFocus()
                wait_for(lambda: (self.focused() or self.frame()).name == "Шаг", "the focus")
                self.key(*step_keys)
                self.control("scroll bar", "Кол-во").queryComponent().grabFocus()
                wait_for(lambda: (self.focused() or self.frame()).name == "Кол-во", "the focus")
                self.key(*seeds_keys)
                wait_for(lambda: value_of(self.control("scroll bar", "Кол-во")) == seeds,
                         "the seed count at %d" % seeds)
                before = self.picture_description()
                self.press("Рисовать")
                description = wait_for(
                    lambda: (lambda d: d if d != before else None)(self.picture_description()),
                    "the picture's description to change")
                width, height = self.control("image", "Рисунок").queryComponent().getSize()
                self.assertEqual("%dx%d, Шаг: %d, Кол-во: %d" % (width, height, step, seeds),
                                 description)
                # The bar's progress ends full, or at the last tenth block.
                progress = self.control("progress bar", "Ход рисования").queryValue()
                self.assertGreater(progress.currentValue, 0)
        # A later move of a bar does not change what the picture shows.
        self.control("scroll bar", "Шаг").queryComponent().grabFocus()
        wait_for(lambda: (self.focused() or self.frame()).name == "Шаг", "the focus")
        self.key("End")
        wait_for(lambda: value_of(self.control("scroll bar", "Шаг")) == 9, "the step at 9")
        self.assertEqual(description, self.picture_description())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    ARGS, rest = parser.parse_known_args()
    ARGS.program = os.path.abspath(ARGS.program)
    if not ARGS.inner:
        sys.exit(run_on_own_display_and_bus(sys.argv[1:]))
    # pyatspi's own use of the deprecated parts of its library is no concern of the test.
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, warnings="ignore")


if __name__ == "__main__":
    main()
