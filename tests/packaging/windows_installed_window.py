"""The window program as the Windows installer leaves it, under Wine: the installer's page of
the install folder asks for the space of this architecture's programs alone, a silent install
into a fresh prefix of the given architecture, the Start-menu entry starts the installed program,
its picture area is black until Draw paints it, and Exit closes it.

    windows_installed_window.py --wine WINE --setup SETUP.exe --probe window_probe.exe --bits 32|64
                                --programs DIR

DIR holds the programs of that architecture as the installer carries them.

The desktop (Xvfb with openbox), the prefix and the probe that reads the program's windows come
from the window tests' session (tests/win32/wine_session.py).
"""

import argparse
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "win32"))
from wine_session import Probe, Session, TimedOut, wait_for  # noqa: E402

START_MENU_ENTRY = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Dappleorb.lnk"
DRAW_TEXT = "Рисовать"
EXIT_TEXT = "Выход"


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def eventually(condition, timeout=60):
    """condition()'s first true value within the time, or None."""
    try:
        return wait_for(condition, "a condition", timeout)
    except TimedOut:
        return None


def texts_of(window):
    yield window.get("text", "")
    for child in window.get("children", []):
        yield from texts_of(child)


def space_required(probe):
    """The "Space required: N.N MB" figure of the installer's page, in MB, or None."""
    for window in probe.ask("windows"):
        for text in texts_of(window):
            found = re.match(r"Space required: ([0-9]+[.][0-9]) MB$", text)
            if found:
                return float(found.group(1))
    return None


def required_mb(programs):
    """What the installer should show for the programs: whole KiB per file, in MB rounded to a
    tenth, as the installer rounds."""
    kib = sum(math.ceil(os.path.getsize(os.path.join(programs, name)) / 1024)
              for name in os.listdir(programs) if name.endswith(".exe"))
    return (kib * 10 + 512) // 1024 / 10


def main():
    parser = argparse.ArgumentParser()
    for name in ("--wine", "--setup", "--probe", "--programs"):
        parser.add_argument(name, required=True)
    parser.add_argument("--bits", required=True, choices=("32", "64"))
    args = parser.parse_args()
    # The programs start in the session's folder.
    args.setup = os.path.abspath(args.setup)
    args.probe = os.path.abspath(args.probe)
    # The session's prefix takes the architecture from the environment it starts with.
    os.environ["WINEARCH"] = "win" + args.bits

    results = []

    def check(what, passed):
        results.append(passed)
        print(("ok: " if passed else "FAILED: ") + what, file=sys.stdout if passed else sys.stderr)
        return passed

    session = Session(args.wine)
    probe = None
    try:
        probe = Probe(session, args.probe)
        # The installer carries both architectures' programs and installs one of them.
        setup = session.start_windows_program(args.setup)
        try:
            shown = wait_for(lambda: space_required(probe), "the installer's folder page", 120)
        except TimedOut:
            shown = None
        finally:
            setup.kill()
            setup.wait()
        expected = required_mb(args.programs)
        check("the installer asks for %s MB, what the %s-bit programs take (%s MB)"
              % (shown, args.bits, expected),
              shown is not None and abs(shown - expected) < 0.05)
        install = subprocess.run([args.wine, args.setup, "/S"], env=session.env, timeout=300,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        if not check("the silent install ends with status 0", install.returncode == 0):
            return 1
        # Wine's start opens the shortcut as the Start menu does. It returns once the program
        # is started (with /wait too, for a shortcut), so the program's own status is not
        # seen here; the window tests check it on the same program.
        opened = subprocess.run([args.wine, "start", START_MENU_ENTRY], env=session.env,
                                cwd=session.folder, timeout=120, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check("Wine's start opens the Start-menu entry", opened.returncode == 0)

        def shown():
            state = probe.ask("main")
            return state if state["found"] and state["window"]["visible"] else None

        state = wait_for(shown, "the installed program's window", timeout=60)
        check("the Start-menu entry starts the window program",
              state["window"]["text"] == "Dappleorb")
        picture, column = state["window"]["children"]
        buttons = {c["text"]: c for c in column["children"]}
        left, top, right, bottom = picture["screen"]

        def colours():
            pixels = session.screen_pixels(left, top, right - left, bottom - top)
            return {pixels[i:i + 3] for i in range(0, len(pixels), 3)}

        check("the picture area is black before the first Draw", colours() == {b"\0\0\0"})
        session.click(*centre(buttons[DRAW_TEXT]["screen"]))
        painted = eventually(lambda: (lambda c: c if len(c) > 1 else None)(colours()))
        check("Draw paints the picture area (%d colours)" % len(painted or ()), bool(painted))
        session.click(*centre(buttons[EXIT_TEXT]["screen"]))
        check("Exit closes the window", eventually(lambda: not probe.ask("main")["found"]))
    finally:
        if probe:
            probe.close()
        session.close()
    print("installed window program (%s-bit): %d passed, %d failed"
          % (args.bits, results.count(True), results.count(False)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
