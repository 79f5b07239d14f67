#!/usr/bin/env python3
"""The Windows window program under Wine, driven as a person uses it.

Keys, clicks and typed names go through the X server (xdotool), as from a keyboard and a mouse;
what the program shows is read back by window_probe.exe (its windows, texts, positions, focus and
settings) and from the screen's pixels; what it writes is read from the files. The known seed
of a picture comes from the test build of the window, the same window code with its Draw seed
taken from DAPPLEORB_TEST_SEED.

    window_test.py --wine W --program TESTBUILD --shipped EXE --renderer EXE --probe EXE
                   --form MAIN_WINDOW_UI --ids RESOURCE_IDS_H --script MAIN_WINDOW_RC
                   [unittest arguments]

FormFileTest reads the last three files alone and needs neither Wine nor the programs.
"""

import argparse
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import wine_session
from wine_session import Probe, Session, TimedOut, wait_for, windows_path

ARGS = None
IDS = {}  # control name (as the form file names it) -> identifier


def read_ids(path):
    """The controls' identifiers by the names of the form file: IDC_SEED_COUNT_BAR is seedCountBar."""
    ids = {}
    with open(path, encoding="utf-8") as header:
        for match in re.finditer(r"#define IDC_(\w+) (\d+)", header.read()):
            words = match.group(1).lower().split("_")
            ids[words[0] + "".join(word.title() for word in words[1:])] = int(match.group(2))
    return ids


def read_form(path):
    """The form file's main window, its column's widgets by name and its tab order."""
    root = ElementTree.parse(path).getroot()
    window = root.find("widget")

    def geometry(widget):
        rect = widget.find("property[@name='geometry']/rect")
        x, y, w, h = (int(rect.find(n).text) for n in ("x", "y", "width", "height"))
        return [x, y, x + w, y + h]

    def prop(widget, name):
        element = widget.find("property[@name='%s']/*" % name)
        return None if element is None else element.text

    column = window.find(".//widget[@name='controlPanel']")
    widgets = {}
    for widget in column.findall("widget"):
        widgets[widget.get("name")] = {
            "class": widget.get("class"),
            "rect": geometry(widget),
            "text": prop(widget, "text"),
            "alignment": prop(widget, "alignment"),
            "range": [prop(widget, n) for n in ("minimum", "maximum", "value")],
        }
    tab_order = [stop.text for stop in root.findall("tabstops/tabstop")]
    return {
        "title": prop(window, "windowTitle"),
        "rect": geometry(window),
        "picture": geometry(window.find(".//widget[@name='pictureArea']")),
        "column": geometry(column),
        "widgets": widgets,
        "tabOrder": tab_order,
    }


# What the window shows at its start, as the program's description gives it: every text, and
# each bar's least, greatest and first position.
FIRST_TEXTS = {"stepReadout": "Шаг: 3", "seedCountReadout": "Кол-во: 3", "redChannelReadout": "R: 1",
               "greenChannelReadout": "G: 4", "blueChannelReadout": "B: 2",
               "drawButton": "Рисовать", "saveButton": "Сохранить", "exitButton": "Выход",
               "progressBar": ""}
FIRST_RANGES = {"stepBar": [1, 9, 3], "seedCountBar": [1, 99, 3], "redChannelBar": [1, 6, 1],
                "greenChannelBar": [1, 6, 4], "blueChannelBar": [1, 6, 2]}
WINDOW_KINDS = {"QLabel": "Static", "SettingBar": "ScrollBar", "CommandButton": "Button",
                "QProgressBar": "msctls_progress32"}
READOUT_OF = {"stepBar": ("stepReadout", "Шаг: "),
              "seedCountBar": ("seedCountReadout", "Кол-во: "),
              "redChannelBar": ("redChannelReadout", "R: "),
              "greenChannelBar": ("greenChannelReadout", "G: "),
              "blueChannelBar": ("blueChannelReadout", "B: ")}
SS_TYPE_MASK, SS_ICON = 0x1F, 0x3
DIALOG_CLASS = "#32770"
BAR_ORDER = ["stepBar", "seedCountBar", "redChannelBar", "greenChannelBar", "blueChannelBar"]


class Window:
    """What the probe tells of the main window at one moment."""

    def __init__(self, state):
        self.state = state
        self.outer = state["window"]["screen"]
        self.picture, self.column = state["window"]["children"]
        self.controls = {c["id"]: c for c in self.column["children"]}

    def control(self, name):
        return self.controls[IDS[name]]

    def text(self, name):
        return self.control(name)["text"]

    def position(self, bar):
        return self.control(bar)["scroll"][2]

    def outer_size(self):
        return [self.outer[2] - self.outer[0], self.outer[3] - self.outer[1]]

    def picture_size(self):
        return self.picture["client"]

    def focus_name(self):
        return next((n for n, i in IDS.items() if i == self.state["focus"]), None)


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


class WindowCase(unittest.TestCase):
    """One session (display, window manager, prefix) for a group; a fresh program per case."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session(ARGS.wine)
        try:
            cls.probe = Probe(cls.session, ARGS.probe)
        except BaseException:
            cls.session.close()
            raise
        cls.work = os.path.join(cls.session.folder, "work")
        os.mkdir(cls.work)

    @classmethod
    def tearDownClass(cls):
        cls.probe.close()
        cls.session.close()

    def setUp(self):
        # Without its own display the session cannot run a case.
        self.session.check_display()
        self.folder = os.path.join(self.work, self.id().rsplit(".", 1)[-1])
        os.mkdir(self.folder)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.program = None

    def start(self, seed=None, exe=None):
        """Starts the program in the case's folder; the window once it is up and active."""
        extra = {} if seed is None else {"DAPPLEORB_TEST_SEED": str(seed)}
        self.program = self.session.start_windows_program(exe or ARGS.program, extra,
                                                          cwd=self.folder)
        self.addCleanup(self.end_program, self.program)

        def shown():
            if self.program.poll() is not None:
                raise AssertionError("the program ended before its window showed: "
                                     + self.how_it_ended())
            state = self.probe.ask("main")
            if (state["found"] and state["window"]["visible"]
                    and state["foreground"] == state["window"]["hwnd"]):
                return Window(state)
            return None

        return wait_for(shown, "the main window to show and become active", timeout=60)

    def end_program(self, program=None):
        program = program or self.program
        if program.poll() is None:
            program.terminate()
            program.wait(timeout=30)
        wait_for(lambda: not self.probe.ask("main")["found"], "the main window to go")

    def window(self):
        state = self.probe.ask("main")
        if not state["found"]:
            self.fail("the main window is gone: " + self.how_it_ended())
        return Window(state)

    def how_it_ended(self):
        """The program's status and last error output, and whether the display is gone."""
        program = self.program
        ended = (["the program runs on"] if program is None or program.poll() is None else
                 ["the program ended with status %d, its error output: %r"
                  % (program.returncode, self.session.error_output(program))])
        return "; ".join(ended + [self.session.display_lost() or "the display is up"])

    def wait_window(self, condition, what, timeout=20):
        return wait_for(lambda: (lambda w: w if condition(w) else None)(self.window()), what,
                        timeout)

    def click_control(self, name):
        x, y = centre(self.window().control(name)["screen"])
        self.session.click(x, y)

    def focus(self, bar):
        """Moves the focus to a tab stop with the Tab key, from wherever it is."""
        for _ in range(len(FORM["tabOrder"]) + 1):
            if self.window().focus_name() == bar:
                return
            self.session.key("Tab")
            self.wait_window(lambda w: True, "the focus to move")
        self.fail("Tab never reached " + bar)

    def dialogs(self, title):
        """The visible dialogs and boxes with this title, with their controls."""
        return [w for w in self.probe.ask("windows")
                if w["text"] == title and w["class"] == DIALOG_CLASS]

    def top_level(self, title, timeout=20):
        """The dialog or box with this title, once it shows."""
        return wait_for(lambda: next(iter(self.dialogs(title)), None),
                        "a box titled " + title, timeout)

    def icon_shown(self, control, expected):
        """The system icon that a box's icon control shows on the screen, once it is the
        expected one or the deadline has passed: a box is visible a moment before its icon is
        painted."""
        seen = []

        def painted():
            seen.append(self.probe.ask("icon %d" % control["hwnd"])["icon"])
            return seen[-1] == expected

        try:
            wait_for(painted, "the %s icon" % expected)
        except TimedOut:
            pass
        return seen[-1]

    def no_top_level(self, title):
        wait_for(lambda: not self.dialogs(title), "the box titled %s to go" % title)

    def assert_no_box_for(self, title):
        """No box with this title appeared (checked after the program has settled)."""
        self.window()  # the program answers only once it is back in its message loop
        self.assertEqual([], self.dialogs(title))


def box_parts(box):
    """A message box's text (its static text), its buttons and its icon control."""
    statics = [c for c in box["children"] if c["class"].lower() == "static"]
    texts = [c["text"] for c in statics if c["text"]]
    buttons = [c for c in box["children"] if c["class"].lower() == "button" and c["visible"]]
    icons = [c for c in statics if c["style"] & SS_TYPE_MASK == SS_ICON and c["visible"]]
    return texts, buttons, icons


def bmp_pixels_rgb(data):
    """The pixel rows of a 32-bit bitmap file as the screen shows them: top row first, RGB."""
    width, height = struct.unpack_from("<ii", data, 18)
    offset = struct.unpack_from("<I", data, 10)[0]
    rows = []
    for row in range(height - 1, -1, -1):
        start = offset + row * width * 4
        line = data[start:start + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(bytes(rgb))
    return b"".join(rows)


class FormFileTest(unittest.TestCase):
    """The resource script names the form file's controls, places, texts and tab order."""

    def test_script_matches_form(self):
        with open(ARGS.script, encoding="utf-8") as script:
            text = script.read()
        column = text.split("IDD_CONTROL_COLUMN DIALOGEX", 1)[1]
        controls = re.findall(r'CONTROL "([^"]*)", IDC_(\w+), "([\w]+)", ([^,]+), '
                              r'(\d+), (\d+), (\d+), (\d+)', column)
        self.assertEqual(len(FORM["widgets"]), len(controls))
        seen_tab_stops = []
        for text_at_start, id_name, kind, style, x, y, w, h in controls:
            words = id_name.lower().split("_")
            name = words[0] + "".join(word.title() for word in words[1:])
            with self.subTest(control=name):
                widget = FORM["widgets"][name]
                x, y, w, h = int(x), int(y), int(w), int(h)
                self.assertEqual(widget["rect"], [x, y, x + w, y + h])
                self.assertEqual(WINDOW_KINDS[widget["class"]], kind)
                self.assertEqual(widget["text"] or "", text_at_start)
                if widget["alignment"]:
                    centred = "AlignHCenter" in widget["alignment"]
                    self.assertEqual("SS_CENTER" if centred else "SS_LEFT", style.strip())
                if "WS_TABSTOP" in style:
                    seen_tab_stops.append(name)
        self.assertEqual(FORM["tabOrder"], seen_tab_stops)
        main = re.search(r'IDD_MAIN_WINDOW DIALOGEX (\d+), (\d+), (\d+), (\d+)', text)
        x, y, w, h = (int(v) for v in main.groups())
        self.assertEqual(FORM["rect"], [x, y, x + w, y + h])


class FirstShowingTest(WindowCase):
    def test_first_showing(self):
        window = self.start()
        screen = window.state["screenSize"]
        self.assertEqual([600, 400], window.outer_size())
        self.assertEqual([(screen[0] - 600) // 2, (screen[1] - 400) // 2], window.outer[:2])
        self.assertEqual("Dappleorb", window.state["window"]["text"])
        # The title as the window manager sees it.
        found = self.session.managed_windows("Dappleorb")
        self.assertEqual(1, len(found), "one managed X window titled Dappleorb")
        names = self.session.x_output(["xprop", "-id", found[0], "_NET_WM_NAME", "WM_NAME"])
        self.assertEqual(2, names.count('"Dappleorb"'), names)
        # The focus on the first bar once the window is active.
        self.wait_window(lambda w: w.focus_name() == "stepBar", "the focus on the step bar")
        # Every control where the form puts it, with its first text.
        self.assertEqual(FORM["column"][2] - FORM["column"][0],
                         window.column["rect"][2] - window.column["rect"][0])
        self.assertEqual(window.column["rect"][0], window.picture["rect"][2])
        for name, widget in FORM["widgets"].items():
            with self.subTest(control=name):
                control = window.control(name)
                self.assertEqual(WINDOW_KINDS[widget["class"]], control["class"])
                self.assertEqual(widget["rect"], control["rect"])
                if name == "sizeReadout":
                    self.assertEqual("%dx%d" % tuple(window.picture_size()), control["text"])
                elif name in FIRST_TEXTS:
                    self.assertEqual(FIRST_TEXTS[name], control["text"])
                if widget["class"] == "SettingBar":
                    self.assertEqual(FIRST_RANGES[name], control["scroll"])
                if widget["class"] == "QProgressBar":
                    self.assertEqual([int(v) for v in widget["range"]], control["progress"])
        # The picture area black before the first Draw.
        left, top, right, bottom = window.picture["screen"]
        pixels = self.session.screen_pixels(left, top, right - left, bottom - top)
        self.assertEqual(bytes(len(pixels)), pixels)

    def test_tab_order(self):
        self.start()
        self.wait_window(lambda w: w.focus_name() == "stepBar", "the focus on the step bar")
        order = FORM["tabOrder"]
        for key, expected in (("Tab", order[1:] + order[:1]),
                              ("shift+Tab", list(reversed(order)))):
            with self.subTest(key=key):
                visited = []
                for _ in expected:
                    before = self.window().focus_name()
                    self.session.key(key)
                    visited.append(self.wait_window(lambda w: w.focus_name() != before,
                                                    "the focus to move").focus_name())
                self.assertEqual(expected, visited)


class SettingBarsTest(WindowCase):
    # (bar, keys pressed on it, position expected after them); each bar starts at its first
    # position.
    KEY_CASES = [
        ("stepBar", ["Right"], 4),
        ("stepBar", ["Left", "Left"], 1),
        ("stepBar", ["Home", "Left"], 1),
        ("stepBar", ["End"], 9),
        ("stepBar", ["End", "Right", "Next"], 9),
        ("seedCountBar", ["Next"], 13),
        ("seedCountBar", ["Next", "Prior", "Prior"], 1),
        ("seedCountBar", ["End", "Left", "Left", "Left", "Left", "Next"], 99),
        ("seedCountBar", ["Up", "Down", "Down"], 4),
        ("redChannelBar", ["End"], 6),
        ("redChannelBar", ["End", "Home"], 1),
        ("greenChannelBar", ["Right", "Right", "Right"], 6),
        ("greenChannelBar", ["Next"], 5),
        ("blueChannelBar", ["Left", "Left"], 1),
        ("blueChannelBar", ["Prior"], 1),
    ]

    # The probe reads a readout just before its bar, one message each: a key or a mouse move
    # that the program handles between the two leaves a view with the new position and the old
    # readout. A view is read again once the position is reached, or, while the mouse still
    # moves, is waited for until the two agree.
    def assert_readout(self, window, bar):
        readout, caption = READOUT_OF[bar]
        self.assertEqual(caption + str(window.position(bar)), window.text(readout))

    def reads_out(self, window, bar):
        readout, caption = READOUT_OF[bar]
        return window.text(readout) == caption + str(window.position(bar))

    def test_keys(self):
        self.start()
        started = self.window()
        for bar, keys, expected in self.KEY_CASES:
            with self.subTest(bar=bar, keys=keys):
                first = started.position(bar)
                self.focus(bar)
                # Back to the bar's first position, with the keys themselves.
                self.session.key("Home", *(["Right"] * (first - 1)))
                self.wait_window(lambda w: w.position(bar) == first, "the first position")
                self.session.key(*keys)
                self.wait_window(lambda w: w.position(bar) == expected,
                                 "%s at %d" % (bar, expected))
                window = self.window()
                self.assert_readout(window, bar)
                for other in BAR_ORDER:
                    self.assert_readout(window, other)

    def thumb(self, bar):
        """The thumb's left and right ends on the screen, found in the bar's middle row: the
        longest run of one colour between the arrows (the trough is dithered). The bar must not
        have the focus."""
        control = self.window().control(bar)
        left, top, right, bottom = control["screen"]
        row = self.session.screen_pixels(left, (top + bottom) // 2, right - left, 1)
        arrow = bottom - top - 4
        best, start = (0, 0), None
        for x in range(arrow, right - left - arrow):
            if start is None or row[3 * x:3 * x + 3] != row[3 * (x - 1):3 * x]:
                start = x
            if x - start > best[1] - best[0]:
                best = (start, x)
        return left + best[0], left + best[1]

    def test_mouse(self):
        self.start()
        window = self.window()
        cases = [
            # (bar, keys to its start, where to click, position expected)
            ("stepBar", ["Home"], "left arrow", 1),
            ("stepBar", ["Home"], "right arrow", 2),
            ("seedCountBar", ["Home"] + ["Next"] * 9, "right trough", 99),
            ("seedCountBar", ["Home", "Next", "Next", "Next"], "left trough", 21),
            ("seedCountBar", ["Home", "Next", "Next"], "right trough", 31),
            ("blueChannelBar", ["End"], "right arrow", 6),
        ]
        for bar, keys, where, expected in cases:
            with self.subTest(bar=bar, where=where, keys=keys):
                self.focus(bar)
                self.session.key(*keys)
                # A focused bar blinks its thumb; the thumb is found with the focus elsewhere.
                self.session.key("Tab")
                window = self.wait_window(lambda w: w.focus_name() != bar, "the focus to move")
                before = window.position(bar)
                before_readout = window.text(READOUT_OF[bar][0])
                left, top, right, bottom = window.control(bar)["screen"]
                y = (top + bottom) // 2
                thumb_left, thumb_right = self.thumb(bar)
                x = {"left arrow": left + 4, "right arrow": right - 5,
                     "left trough": thumb_left - 4, "right trough": thumb_right + 3}[where]
                self.session.click(x, y)
                window = self.wait_window(lambda w: w.position(bar) == expected,
                                          "%s at %d, from %d, clicked at %d of %s (thumb %d-%d)"
                                          % (bar, expected, before, x, [left, right],
                                             thumb_left, thumb_right))
                window = self.window()
                self.assert_readout(window, bar)
                if expected == before:
                    self.assertEqual(before_readout, window.text(READOUT_OF[bar][0]))

    def test_thumb_drag_reads_out_while_moving(self):
        self.start()
        bar = "seedCountBar"
        window = self.window()
        left, top, right, bottom = window.control(bar)["screen"]
        thumb_left, thumb_right = self.thumb(bar)
        y = (top + bottom) // 2
        x = (thumb_left + thumb_right) // 2
        self.session.xdotool("mousemove", str(x), str(y), "mousedown", "1")
        seen = []
        try:
            for step in range(1, 6):
                self.session.xdotool("mousemove", str(x + 5 * step), str(y))
                window = self.wait_window(
                    lambda w: w.position(bar) > (seen[-1] if seen else 3)
                    and self.reads_out(w, bar),
                    "the position to follow the thumb, read out")
                seen.append(window.position(bar))
        finally:
            self.session.xdotool("mouseup", "1")
        self.assertEqual(sorted(set(seen)), seen)


class WindowLimitsTest(WindowCase):
    # (outer size asked for, outer size expected)
    CASES = [
        ((801, 400), (800, 400)), ((800, 400), (800, 400)), ((350, 400), (350, 400)),
        ((349, 400), (350, 400)), ((600, 601), (600, 600)), ((600, 600), (600, 600)),
        ((600, 350), (600, 350)), ((600, 349), (600, 350)), ((900, 700), (800, 600)),
        ((900, 300), (800, 350)), ((300, 700), (350, 600)), ((100, 100), (350, 350)),
    ]

    def assert_size_readout(self, window):
        self.assertEqual("%dx%d" % tuple(window.picture_size()), window.text("sizeReadout"))
        client = window.state["window"]["client"]
        column_width = FORM["column"][2] - FORM["column"][0]
        self.assertEqual([client[0] - column_width, client[1]], window.picture_size())

    def test_program_resizes(self):
        self.start()
        for asked, expected in self.CASES:
            with self.subTest(asked=asked):
                Window(self.probe.ask("resize %d %d" % asked))
                window = self.wait_window(lambda w: w.outer_size() == list(expected),
                                          "the size %dx%d" % expected)
                self.assert_size_readout(window)

    def test_frame_drag(self):
        """The frame's bottom-right grip dragged by the mouse, out and in."""
        self.start()
        found = self.session.managed_windows("Dappleorb")[0]
        for drag, expected in (((400, 300), (800, 600)), ((-600, -450), (350, 350))):
            with self.subTest(drag=drag):
                geometry = self.session.x_output(["xwininfo", "-id", found])
                field = lambda name: int(re.search(name + r":\s+(-?\d+)", geometry)[1])
                extents = self.session.x_output(["xprop", "-id", found, "_NET_FRAME_EXTENTS"])
                bottom_frame = int(extents.split("=")[1].split(",")[3])
                x = field("Absolute upper-left X") + field("Width") - 2
                y = field("Absolute upper-left Y") + field("Height") + bottom_frame // 2
                self.session.xdotool("mousemove", str(x), str(y), "mousedown", "1")
                for step in range(1, 11):
                    self.session.xdotool("mousemove", str(x + drag[0] * step // 10),
                                         str(y + drag[1] * step // 10))
                self.session.xdotool("mouseup", "1")
                window = self.wait_window(lambda w: w.outer_size() == list(expected),
                                          "the size %dx%d" % expected)
                self.assert_size_readout(window)


def renderer_picture(session, folder, window, settings, seed):
    """What dappleorb-render paints for the window's picture size, settings and seed."""
    out = os.path.join(folder, "renderer.bmp")
    width, height = window.picture_size()
    step, seeds, r, g, b = settings
    subprocess.run([ARGS.wine, ARGS.renderer, "--width", str(width), "--height", str(height),
                    "--step", str(step), "--seeds", str(seeds), "--rgb", "%d,%d,%d" % (r, g, b),
                    "--seed", str(seed), "--quiet", "-o", windows_path(out)],
                   env=session.env, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out, "rb") as file:
        data = file.read()
    os.remove(out)
    return data


class DrawAndSaveCase(WindowCase):
    def draw(self):
        self.click_control("drawButton")
        # The probe's question is answered once the Draw has ended and the loop runs again.
        return self.wait_window(lambda w: w.control("progressBar")["progress"][2] > 0,
                                "the Draw to finish", timeout=60)

    def save_as(self, typed):
        """Save, with a name typed into the dialog; the dialog then gone."""
        self.click_control("saveButton")
        dialog = self.top_level("Save As")
        self.session.type_text(typed)
        self.session.key("Return")
        self.no_top_level("Save As")
        return dialog

    def settings(self, window):
        return tuple(window.position(bar) for bar in BAR_ORDER)

    def read(self, path):
        with open(path, "rb") as file:
            return file.read()


class DrawTest(DrawAndSaveCase):
    # (seed, keys on each bar from its first position)
    CASES = [
        (7, {}),
        (18446744073709551615, {"stepBar": ["Home"], "seedCountBar": ["Next"],
                                "redChannelBar": ["End"], "greenChannelBar": ["Right"],
                                "blueChannelBar": ["Home"]}),
        (2026, {"stepBar": ["End"], "seedCountBar": ["End"], "greenChannelBar": ["Home"]}),
    ]

    def test_saved_picture_is_the_renderers(self):
        for seed, keys in self.CASES:
            with self.subTest(seed=seed, keys=keys):
                self.start(seed=seed)
                for bar, presses in keys.items():
                    self.focus(bar)
                    self.session.key(*presses)
                window = self.draw()
                settings = self.settings(window)
                width, height = window.picture_size()
                step = settings[0]
                blocks = -(-width // step) * -(-height // step)
                maximum = (width // step) * (height // step)
                self.assertEqual([0, maximum, min(maximum, blocks // 10 * 10)],
                                 window.control("progressBar")["progress"])
                target = os.path.join(self.folder, "seed%d.bmp" % seed)
                self.save_as(windows_path(target))
                saved = wait_for(lambda: os.path.exists(target) and self.read(target),
                                 "the saved file")
                expected = renderer_picture(self.session, self.folder, window, settings, seed)
                self.assertEqual(54 + 4 * width * height, len(saved))
                self.assertTrue(saved == expected, "the saved picture is the renderer's")
                # The picture on the screen is the same, pixel for pixel.
                left, top, right, bottom = window.picture["screen"]
                shown = self.session.screen_pixels(left, top, right - left, bottom - top)
                self.assertTrue(shown == bmp_pixels_rgb(saved), "the screen shows the picture")
                self.end_program()
                os.remove(target)

    def test_shipped_program_takes_no_seed_from_outside(self):
        seed = 7
        window = self.start(seed=seed, exe=ARGS.shipped)
        window = self.draw()
        target = os.path.join(self.folder, "shipped.bmp")
        self.save_as(windows_path(target))
        saved = wait_for(lambda: os.path.exists(target) and self.read(target), "the saved file")
        self.assertEqual(54 + 4 * window.picture_size()[0] * window.picture_size()[1],
                         len(saved))
        expected = renderer_picture(self.session, self.folder, window, self.settings(window), seed)
        self.assertNotEqual(expected, saved)


class SaveTest(DrawAndSaveCase):
    SEED = 99

    def question(self):
        box = self.top_level("Confirm")
        texts, buttons, icons = box_parts(box)
        return box, texts, buttons, icons

    def test_names(self):
        # (typed name, relative to the case's folder; file expected)
        cases = [("sky.png", "sky.bmp"), ("sky", "sky.bmp"), ("sky.BMP", "sky.bmp"),
                 ("old.sky.png", "old.sky.bmp"), ("sky.", "sky.bmp"), (".png", ".bmp"),
                 (os.path.join("my.pics", "sky"), os.path.join("my.pics", "sky.bmp"))]
        self.start(seed=self.SEED)
        window = self.draw()
        width, height = window.picture_size()
        os.mkdir(os.path.join(self.folder, "my.pics"))
        for typed, expected in cases:
            with self.subTest(typed=typed):
                target = os.path.join(self.folder, expected)
                self.save_as(windows_path(os.path.join(self.folder, typed)))
                data = wait_for(lambda: os.path.exists(target) and self.read(target),
                                "the file " + expected)
                self.assertEqual(54 + 4 * width * height, len(data))
                self.assertEqual(b"BM", data[:2])
                self.assertEqual([expected], self.all_files())
                os.remove(target)

    def files(self):
        return sorted(os.listdir(self.folder))

    def all_files(self):
        return sorted(os.path.relpath(os.path.join(top, name), self.folder)
                      for top, _, names in os.walk(self.folder) for name in names)

    def test_dialog_offers_the_last_name(self):
        self.start(seed=self.SEED)
        self.draw()
        target = os.path.join(self.folder, "first.png")
        self.save_as(windows_path(target))
        wait_for(lambda: os.path.exists(os.path.join(self.folder, "first.bmp")), "the file")
        self.click_control("saveButton")

        def offered():
            dialog = self.top_level("Save As")
            return [c["text"] for c in all_children(dialog) if c["class"].lower() == "edit"
                    and c["text"].endswith("first.png")]

        wait_for(offered, "the dialog to offer the name chosen last")
        self.session.key("Escape")
        self.no_top_level("Save As")
        self.assertEqual(["first.bmp"], self.files())

    def test_cancel(self):
        self.start(seed=self.SEED)
        self.draw()
        self.click_control("saveButton")
        self.top_level("Save As")
        self.session.type_text("cancelled")
        self.session.key("Escape")
        self.no_top_level("Save As")
        self.assert_no_box_for("Confirm")
        self.assert_no_box_for("Dappleorb")
        self.assertEqual([], self.files())

    def test_question_before_replacing(self):
        old = b"old contents"
        # (how the question is answered, whether the file is replaced)
        answers = [("Return", True), ("Escape", False), ("click No", False),
                   ("click Yes", True), ("n", False), ("close", False)]
        self.start(seed=self.SEED)
        window = self.draw()
        target = os.path.join(self.folder, "sky.bmp")
        for answer, replaced in answers:
            with self.subTest(answer=answer):
                with open(target, "wb") as file:
                    file.write(old)
                self.click_control("saveButton")
                self.top_level("Save As")
                self.session.type_text(windows_path(os.path.join(self.folder, "sky.png")))
                self.session.key("Return")
                box, texts, buttons, icons = self.question()
                self.assertEqual(["Вы действительно хотите переписать sky.bmp?"], texts)
                self.assertEqual(["&Yes", "&No"], [b["text"] for b in buttons])
                self.assertEqual(1, len(icons))
                self.assertEqual("question", self.icon_shown(icons[0], "question"))
                if answer.startswith("click"):
                    name = "&" + answer.split()[1]
                    self.session.click(*centre(next(b for b in buttons
                                                    if b["text"] == name)["screen"]))
                elif answer == "close":
                    self.session.key("alt+F4")
                else:
                    self.session.key(answer)
                if answer == "close" and self.probe.ask("windows") and any(
                        w["text"] == "Confirm" for w in self.probe.ask("windows")):
                    # Wine's box takes no close from the window manager; Escape then.
                    self.session.key("Escape")
                self.no_top_level("Confirm")
                window = self.window()
                data = self.read(target)
                if replaced:
                    self.assertEqual(54 + 4 * window.picture_size()[0] *
                                     window.picture_size()[1], len(data))
                else:
                    self.assertEqual(old, data)

    def cannot_open_text(self, target):
        return ("Не могу открыть %s для записи. Проверьте права доступа и диск."
                % windows_path(target))

    def assert_cannot_open_box(self, target):
        box = self.top_level("Dappleorb")
        texts, buttons, icons = box_parts(box)
        self.assertEqual([self.cannot_open_text(target)], texts)
        self.assertEqual(["OK"], [b["text"] for b in buttons])
        # Wine's box keeps its icon control even without an icon; it shows none.
        self.assertEqual(["none"] * len(icons),
                         [self.probe.ask("icon %d" % icon["hwnd"])["icon"] for icon in icons])
        self.session.key("Return")
        self.no_top_level("Dappleorb")

    def test_folder_named_like_the_file(self):
        self.start(seed=self.SEED)
        self.draw()
        target = os.path.join(self.folder, "sky.bmp")
        os.mkdir(target)
        self.save_as(windows_path(os.path.join(self.folder, "sky")))
        self.assert_no_box_for("Confirm")
        self.assert_cannot_open_box(target)
        self.assertEqual([], os.listdir(target))
        self.assertEqual(["sky.bmp"], self.files())

    def test_missing_folder(self):
        self.start(seed=self.SEED)
        self.draw()
        target = os.path.join(self.folder, "missing", "sky.bmp")
        self.save_as(windows_path(os.path.join(self.folder, "missing", "sky")))
        self.assert_cannot_open_box(target)
        self.assertEqual([], self.files())

    def test_read_only_file(self):
        self.start(seed=self.SEED)
        self.draw()
        target = os.path.join(self.folder, "sky.bmp")
        with open(target, "wb") as file:
            file.write(b"kept")
        make_unwritable(self, target)
        self.save_as(windows_path(target))
        self.question()
        self.session.key("Return")
        self.no_top_level("Confirm")
        self.assert_cannot_open_box(target)
        self.assertEqual(b"kept", self.read(target))
        self.assertEqual(["sky.bmp"], self.files())

    def test_save_before_any_draw_writes_nothing(self):
        self.start(seed=self.SEED)
        self.save_as(windows_path(os.path.join(self.folder, "sky")))
        self.assert_no_box_for("Dappleorb")
        self.assertEqual([], self.files())
        target = os.path.join(self.folder, "sky.bmp")
        with open(target, "wb") as file:
            file.write(b"kept")
        self.save_as(windows_path(os.path.join(self.folder, "sky")))
        self.question()
        self.session.key("Return")
        self.no_top_level("Confirm")
        self.assert_no_box_for("Dappleorb")
        self.assertEqual(b"kept", self.read(target))


def make_unwritable(case, path):
    """A file without write permission, which Wine shows as read-only. Root may write any
    file, and Wine lets it: for root the file is made immutable instead."""
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    if os.geteuid() != 0:
        return
    if subprocess.run(["chattr", "+i", path], capture_output=True, timeout=30).returncode:
        case.skipTest("as root a file can be kept from being written only by making it "
                      "immutable, which this file system does not offer")
    case.addCleanup(subprocess.run, ["chattr", "-i", path], timeout=30)


def all_children(window):
    for child in window["children"]:
        yield child
        yield from all_children(child)


class FailureBoxTest(DrawAndSaveCase):
    def test_full_disk(self):
        if os.geteuid() != 0:
            self.skipTest("mounting the small file system that this case fills needs root")
        disk = os.path.join(self.folder, "disk")
        os.mkdir(disk)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0777", "tmpfs", disk],
                       check=True, timeout=30)
        self.addCleanup(subprocess.run, ["umount", "-l", disk], timeout=30)
        self.start(seed=5)
        self.draw()
        self.save_as(windows_path(os.path.join(disk, "sky")))
        box = self.top_level("Dappleorb")
        texts, buttons, icons = box_parts(box)
        self.assertEqual(["Stream write error"], texts)
        self.assertEqual(["OK"], [b["text"] for b in buttons])
        self.assertEqual(1, len(icons))
        self.assertEqual("stop", self.icon_shown(icons[0], "stop"))
        self.session.key("Return")
        self.no_top_level("Dappleorb")
        # Nothing is left on the full disk: neither a part of the file nor a temporary one.
        self.assertEqual([], os.listdir(disk))
        # The program goes on: another Draw and a Save elsewhere work.
        self.draw()
        target = os.path.join(self.folder, "after.bmp")
        self.save_as(windows_path(target))
        wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 54, "the file")


class AccessibilityTest(DrawAndSaveCase):
    """What a screen reader reads of the window: the objects AccessibleObjectFromWindow gives
    the probe. Wine's own objects name a control by its text and call every one a client; the
    window answers for its bars, progress bar, size readout and picture area itself."""

    NAMES = {"stepBar": "Шаг", "seedCountBar": "Кол-во", "redChannelBar": "R",
             "greenChannelBar": "G", "blueChannelBar": "B", "progressBar": "Ход рисования",
             "sizeReadout": "Размер рисунка"}
    ROLE_SYSTEM_GRAPHIC = 40

    def accessible(self):
        state = self.probe.ask("accessible")
        if not state["found"]:
            self.fail("the main window is gone: " + self.how_it_ended())
        return {c["id"]: c for c in state["controls"]}

    def assert_picture(self, objects, description):
        picture = objects[IDS["pictureArea"]]
        self.assertEqual(("Рисунок", self.ROLE_SYSTEM_GRAPHIC, description),
                         (picture["name"], picture["role"], picture["description"]))

    def test_every_control_named(self):
        window = self.start()
        objects = self.accessible()
        # The window's frame carries its title.
        self.assertEqual("Dappleorb", objects[0]["name"])
        for name in FORM["widgets"]:
            with self.subTest(control=name):
                found = objects[IDS[name]]
                self.assertNotIn("error", found)
                if name == "sizeReadout":
                    self.assertEqual("%dx%d" % tuple(window.picture_size()),
                                     found["description"])
                self.assertEqual(self.NAMES.get(name, window.text(name)), found["name"])
        self.assert_picture(objects, "Пусто")

    def test_names_after_keys_and_the_picture_after_a_draw(self):
        self.start()
        for bar, keys in (("stepBar", ["End"]), ("seedCountBar", ["Next"])):
            self.focus(bar)
            self.session.key(*keys)
        window = self.wait_window(lambda w: self.settings(w)[:2] == (9, 13), "step 9, 13 seeds")
        objects = self.accessible()
        for bar in BAR_ORDER:
            self.assertEqual(self.NAMES[bar], objects[IDS[bar]]["name"])
        self.assert_picture(objects, "Пусто")
        size = tuple(window.picture_size())
        self.press_draw("%dx%d, Шаг: 9, Кол-во: 13" % size)
        # The next Draw's settings: the picture is still the last Draw's; then the next Draw.
        self.focus("stepBar")
        self.session.key("Home")
        self.wait_window(lambda w: w.position("stepBar") == 1, "step 1")
        self.assert_picture(self.accessible(), "%dx%d, Шаг: 9, Кол-во: 13" % size)
        self.press_draw("%dx%d, Шаг: 1, Кол-во: 13" % size)

    def press_draw(self, description):
        """Draw from the keyboard, as a screen reader's user does; the picture then described."""
        self.focus("drawButton")
        self.session.key("space")
        wait_for(lambda: self.accessible()[IDS["pictureArea"]]["description"] == description,
                 "the picture described as " + description, timeout=60)
        self.assert_picture(self.accessible(), description)


class ExitTest(DrawAndSaveCase):
    def assert_ends_with_status_zero(self):
        self.assertEqual(0, self.program.wait(timeout=30))
        self.assertFalse(self.probe.ask("main")["found"])

    def test_exit_button(self):
        self.start(seed=1)
        self.click_control("exitButton")
        self.assert_ends_with_status_zero()

    def test_exit_after_an_unsaved_draw(self):
        self.start(seed=1)
        self.draw()
        self.focus("exitButton")
        self.session.key("space")
        self.assert_ends_with_status_zero()

    def test_close_box(self):
        self.start(seed=1)
        self.draw()
        self.session.key("alt+F4")
        self.assert_ends_with_status_zero()


class ButtonKeysTest(DrawAndSaveCase):
    """The keys that click the focused push button, which is the default one while it has the
    focus; the window has no default button of its own."""

    BS_TYPE_MASK, BS_DEFPUSHBUTTON = 0xF, 0x1
    BUTTONS = ["drawButton", "saveButton", "exitButton"]
    CLICK_KEYS = ["Return", "KP_Enter", "space"]

    def default_buttons(self, window):
        return [name for name in self.BUTTONS
                if window.control(name)["style"] & self.BS_TYPE_MASK == self.BS_DEFPUSHBUTTON]

    def for_each_click_key(self, button, check):
        """check() after each of the keys on the focused button, each in a program of its own."""
        for key in self.CLICK_KEYS:
            with self.subTest(key=key):
                program = None
                try:
                    self.start(seed=11)
                    program = self.program
                    self.focus(button)
                    self.session.key(key)
                    check()
                finally:
                    if program:
                        self.end_program(program)

    def test_draw(self):
        def drawn():
            window = self.wait_window(lambda w: w.control("progressBar")["progress"][2] > 0,
                                      "the Draw to finish", timeout=60)
            left, top, right, bottom = window.picture["screen"]
            pixels = self.session.screen_pixels(left, top, right - left, bottom - top)
            self.assertNotEqual(bytes(len(pixels)), pixels, "a picture shows")

        self.for_each_click_key("drawButton", drawn)

    def test_save(self):
        def dialog_shown():
            self.top_level("Save As")
            self.session.key("Escape")
            self.no_top_level("Save As")
            self.assertEqual([], os.listdir(self.folder))

        self.for_each_click_key("saveButton", dialog_shown)

    def test_exit(self):
        def ended():
            self.assertEqual(0, self.program.wait(timeout=30))
            self.assertFalse(self.probe.ask("main")["found"])

        self.for_each_click_key("exitButton", ended)

    def test_enter_on_a_bar_does_nothing(self):
        self.start(seed=11)
        for bar in ("stepBar", "redChannelBar"):
            with self.subTest(bar=bar):
                self.focus(bar)
                before = self.window().position(bar)
                # The Right after it shows that the program has taken the Enter.
                self.session.key("Return", "Right")
                window = self.wait_window(lambda w: w.position(bar) == before + 1,
                                          "the bar to move on")
                self.assertEqual(0, window.control("progressBar")["progress"][2])
                self.assertEqual(bar, window.focus_name())
                self.assert_no_box_for("Save As")

    def test_default_follows_the_focus(self):
        self.start(seed=11)
        self.wait_window(lambda w: w.focus_name() == "stepBar", "the focus on the step bar")
        order = FORM["tabOrder"]
        for stop in order[1:] + order[:1]:
            with self.subTest(focus=stop):
                self.session.key("Tab")
                window = self.wait_window(lambda w: w.focus_name() == stop, "the focus on " + stop)
                expected = [stop] if stop in self.BUTTONS else []
                self.assertEqual(expected, self.default_buttons(window))
        # A click gives the button the focus; Enter then clicks it again.
        self.click_control("drawButton")
        window = self.wait_window(lambda w: w.control("progressBar")["progress"][2] > 0,
                                  "the Draw to finish", timeout=60)
        left, top, right, bottom = window.picture["screen"]
        first = self.session.screen_pixels(left, top, right - left, bottom - top)
        self.session.key("Return")
        wait_for(lambda: self.session.screen_pixels(left, top, right - left, bottom - top)
                 != first, "the second Draw's picture")


def longest_run(row):
    """The first and last index of the longest run of one colour in a row of RGB pixels."""
    best, start = (0, 0), 0
    for x in range(1, len(row) // 3):
        if row[3 * x:3 * x + 3] != row[3 * (x - 1):3 * x]:
            start = x
        if x - start > best[1] - best[0]:
            best = (start, x)
    return best


def ink_box(pixels, width, height, inset):
    """The bounds [left, top, right, bottom) of the dark pixels (text, in any of the readouts'
    colours) more than inset pixels inside a width x height block, or None."""
    box = None
    for y in range(inset, height - inset):
        for x in range(inset, width - inset):
            if min(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) < 128:
                box = ([x, y, x + 1, y + 1] if box is None else
                       [min(box[0], x), min(box[1], y), max(box[2], x + 1), max(box[3], y + 1)])
    return box


class ScreenDensityTest(WindowCase):
    """A screen of 144 pixels per inch (the prefix's LogPixels): the window scales itself, so
    that it looks and works as at 96, one and a half times as large."""

    SCALE = 1.5
    TEXTS = ["stepReadout", "seedCountReadout", "drawButton", "saveButton", "exitButton",
             "sizeReadout", "redChannelReadout", "greenChannelReadout", "blueChannelReadout"]
    # Each bar's positions that are checked, from its least to its greatest.
    THUMB_POSITIONS = {"stepBar": [1, 4, 6, 9], "seedCountBar": [1, 2, 41, 99],
                       "redChannelBar": [1, 3, 4, 6], "greenChannelBar": [1, 2, 5, 6],
                       "blueChannelBar": [1, 3, 5, 6]}
    PAGE_STEPS = {"seedCountBar": 10}  # the others' page step is 1
    # (outer size asked for, outer size expected): the limits of 350 to 800 by 350 to 600.
    LIMIT_CASES = [((100, 100), (525, 525)), ((2000, 2000), (1200, 900)),
                   ((700, 800), (700, 800))]

    def set_density(self, pixels_per_inch):
        """The prefix's pixels per inch, for the programs started from now on."""
        subprocess.run([ARGS.wine, "reg", "add", r"HKCU\Control Panel\Desktop", "/v",
                        "LogPixels", "/t", "REG_DWORD", "/d", str(pixels_per_inch), "/f"],
                       env=self.session.env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_at(self, pixels_per_inch):
        self.set_density(pixels_per_inch)
        self.start()
        return self.wait_window(lambda w: w.focus_name() == "stepBar", "the focus on the step bar")

    def inks(self, window):
        """Each text control's ink bounds within the part of it that shows, and that part's
        size. A readout may reach into the column's bevel, which hides what lies there."""
        found = {}
        column = window.column["screen"]
        for name in self.TEXTS:
            control = window.control(name)["screen"]
            left, top = max(control[0], column[0] + 1), max(control[1], column[1] + 1)
            right, bottom = min(control[2], column[2] - 1), min(control[3], column[3] - 1)
            width, height = right - left, bottom - top
            pixels = self.session.screen_pixels(left, top, width, height)
            # Inside a button's frame; a readout has none.
            inset = 3 if name in ButtonKeysTest.BUTTONS else 0
            found[name] = (ink_box(pixels, width, height, inset), width, height)
        return found

    def painted_inks(self, window):
        """inks() once every text shows: the screen may take a moment after the first paint."""
        return wait_for(lambda: (lambda found: found if all(ink for ink, _, _ in found.values())
                                 else None)(self.inks(window)), "every text on the screen")

    def test_layout_and_texts(self):
        self.start_at(96)
        at96 = self.painted_inks(self.window())
        self.end_program()
        window = self.start_at(144)
        screen = window.state["screenSize"]
        self.assertEqual([900, 600], window.outer_size())
        self.assertEqual([(screen[0] - 900) // 2, (screen[1] - 600) // 2], window.outer[:2])
        column = [round(edge * self.SCALE) for edge in FORM["column"]]
        client = window.state["window"]["client"]
        self.assertEqual(column[2] - column[0], window.column["rect"][2] - window.column["rect"][0])
        self.assertEqual([client[0] - (column[2] - column[0]), client[1]], window.picture_size())
        self.assertEqual("%dx%d" % tuple(window.picture_size()), window.text("sizeReadout"))
        for name, widget in FORM["widgets"].items():
            with self.subTest(control=name):
                for edge, form_edge in zip(window.control(name)["rect"], widget["rect"]):
                    self.assertLessEqual(abs(edge - form_edge * self.SCALE), 0.5)
        for name, (ink, width, height) in self.painted_inks(window).items():
            with self.subTest(text=name):
                # Not cut off: a text too large for its control reaches the control's right or
                # bottom edge, where the control clips it.
                self.assertTrue(ink[2] < width and ink[3] < height,
                                "%s within %dx%d" % (ink, width, height))
                # Grown with the layout: about one and a half times its size at 96.
                ink96 = at96[name][0]
                for axis in (0, 1):
                    ratio = (ink[axis + 2] - ink[axis]) / (ink96[axis + 2] - ink96[axis])
                    self.assertTrue(1.2 <= ratio <= 1.8, "%s against %s" % (ink, ink96))

    def test_thumbs(self):
        self.start_at(144)
        rounds = len(next(iter(self.THUMB_POSITIONS.values())))
        thumbs = {bar: [] for bar in self.THUMB_POSITIONS}
        for index in range(rounds):
            for bar, positions in self.THUMB_POSITIONS.items():
                self.focus(bar)
                page = self.PAGE_STEPS.get(bar, 1)
                steps = positions[index] - positions[0]
                self.session.key(*(["End"] if positions[index] == positions[-1] else
                                   ["Home"] + ["Next"] * (steps // page) +
                                   ["Right"] * (steps % page)))
                self.wait_window(lambda w: w.position(bar) == positions[index],
                                 "%s at %d" % (bar, positions[index]))
            # No bar has the focus, so that none blinks its thumb.
            self.focus("drawButton")
            window = self.window()
            for bar in self.THUMB_POSITIONS:
                left, top, right, bottom = window.control(bar)["screen"]
                row = self.session.screen_pixels(left, (top + bottom) // 2, right - left, 1)
                thumbs[bar].append(longest_run(row) + (right - left,))
        for bar, positions in self.THUMB_POSITIONS.items():
            with self.subTest(bar=bar):
                least, greatest = positions[0], positions[-1]
                first, last = thumbs[bar][0][0], thumbs[bar][-1][0]
                width = thumbs[bar][0][2]
                # A thumb narrower than its track, with room to move, at its place along it.
                self.assertGreater(last - first, width // 10, thumbs[bar])
                for (start, end, _), position in zip(thumbs[bar], positions):
                    self.assertTrue(8 <= end - start < width // 2, thumbs[bar])
                    expected = first + (last - first) * (position - least) / (greatest - least)
                    self.assertLessEqual(abs(start - expected), 1.5,
                                         "%s at %d: %s" % (bar, position, thumbs[bar]))

    def test_limits(self):
        self.start_at(144)
        for asked, expected in self.LIMIT_CASES:
            with self.subTest(asked=asked):
                self.probe.ask("resize %d %d" % asked)
                window = self.wait_window(lambda w: w.outer_size() == list(expected),
                                          "the size %dx%d" % expected)
                self.assertEqual("%dx%d" % tuple(window.picture_size()),
                                 window.text("sizeReadout"))


FORM = None


def main():
    global ARGS, FORM, IDS
    parser = argparse.ArgumentParser()
    for name in ("form", "ids", "script"):
        parser.add_argument("--" + name, required=True)
    # The form check needs none of the programs, so that a build without Wine runs it too.
    for name in ("wine", "program", "shipped", "renderer", "probe"):
        parser.add_argument("--" + name)
    ARGS, rest = parser.parse_known_args()
    FORM = read_form(ARGS.form)
    IDS = read_ids(ARGS.ids)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
