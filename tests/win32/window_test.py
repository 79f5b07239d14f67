#!/usr/bin/env python3
"""The Windows window program under Wine, driven as a person uses it.

Keys, clicks and typed names go through the X server (xdotool), as from a keyboard and a mouse;
what the program shows is read back by window_probe.exe (its windows, texts, positions, focus and
settings) and from the screen's pixels; what it writes is read from the files. The known seed
of a picture comes from the test build of the window, the same window code with its Draw seed
taken from DAPPLEORB_TEST_SEED.

    window_test.py --wine W --program TESTBUILD --shipped EXE --renderer EXE --probe EXE
                   --form MAIN_WINDOW_UI --ids RESOURCE_IDS_H [unittest arguments]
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
                self.assertEqual("question", self.probe.ask("icon %d" % icons[0]["hwnd"])["icon"])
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
        self.assertEqual("stop", self.probe.ask("icon %d" % icons[0]["hwnd"])["icon"])
        self.session.key("Return")
        self.no_top_level("Dappleorb")
        # Nothing is left on the full disk: neither a part of the file nor a temporary one.
        self.assertEqual([], os.listdir(disk))
        # The program goes on: another Draw and a Save elsewhere work.
        self.draw()
        target = os.path.join(self.folder, "after.bmp")
        self.save_as(windows_path(target))
        wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 54, "the file")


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


FORM = None


def main():
    global ARGS, FORM, IDS
    parser = argparse.ArgumentParser()
    for name in ("wine", "program", "shipped", "renderer", "probe", "form", "ids", "script"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    FORM = read_form(ARGS.form)
    IDS = read_ids(ARGS.ids)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
