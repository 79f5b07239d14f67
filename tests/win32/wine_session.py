"""A private desktop for driving Windows programs under Wine as a person would.

One Session owns a scratch folder, an Xvfb server on a free display (24-bit), the openbox window
manager, and a fresh Wine prefix inside the folder with known TrueType fonts. Everything it
starts it stops, and the folder goes when it closes. Every wait is for a condition and has a
deadline, so that a program that never shows up (a missing display, the wrong architecture,
which Wine runs into status 0 without a word) fails the test instead of hanging it.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time

FONT_FOLDERS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation"]
SCREEN = (1280, 1024)
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"


class TimedOut(AssertionError):
    pass


def wait_for(condition, what, timeout=30.0, interval=0.05):
    """The first true value of condition(), or TimedOut after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimedOut("timed out waiting for " + what)
        time.sleep(interval)


def read_line(fd, timeout):
    """One line from a pipe, without its newline; "" when the writer ends or the deadline passes
    first. Xvfb writes its display's number and the newline apart, and ends when the second
    write finds the pipe closed: the reader waits for the whole line."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(left, 0))
        chunk = os.read(fd, 64) if ready else b""
        if not chunk:
            return ""
        data += chunk
    return data.decode().strip()


def windows_path(path):
    """The name Wine gives a path of this machine (its Z: drive is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Probe:
    """window_probe.exe, kept running: one command a line in, one JSON answer a line out."""

    def __init__(self, session, probe_exe):
        self.process = session.start_windows_program(
            probe_exe, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""

    def ask(self, command, timeout=30.0):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                raise TimedOut("the probe did not answer " + command)
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise TimedOut("the probe ended before answering " + command)
                self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line.decode())

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(b"quit\n")
                self.process.stdin.flush()
                self.process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()


class Session:
    def __init__(self, wine):
        self.wine = wine
        self.folder = tempfile.mkdtemp(prefix="dappleorb-wine-")
        self.processes = []  # the Windows programs
        self.x_processes = []  # the X server and the window manager
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "DAPPLEORB_TEST_SEED"):
            self.env.pop(name, None)
        tmp = os.path.join(self.folder, "tmp")
        os.mkdir(tmp)
        self.env.update(
            WINEPREFIX=os.path.join(self.folder, "prefix"),
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=",
            TMPDIR=tmp,
        )
        try:
            self._start_display()
            self._start_prefix()
        except BaseException:
            self.close()
            raise

    def _start_display(self):
        # Should the X server or the window manager not come up, the display is started again,
        # a few times.
        for attempt in range(3):
            try:
                self._try_display()
                return
            except AssertionError:
                stop(self.x_processes)
                self.x_processes = []
                if attempt == 2:
                    raise

    def _try_display(self):
        # The server takes only clients that know the session's key, which it reads from the
        # key file whatever its display's number: nothing of another session's, whose display
        # may once have had the same number, reaches this one.
        key = os.urandom(16).hex()
        key_file = os.path.join(self.folder, "xauthority")
        self.env["XAUTHORITY"] = key_file
        self._add_key(":0", key)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-auth", key_file, "-screen", "0",
             "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.x_processes.append(xvfb)
        os.close(write_end)
        try:
            number = read_line(read_end, timeout=30)
        finally:
            os.close(read_end)
        if not number:
            raise TimedOut("Xvfb did not name its display")
        self.env["DISPLAY"] = ":" + number
        self._add_key(self.env["DISPLAY"], key)
        wait_for(lambda: self.x_output(["xdpyinfo"]), "the X server to take clients")
        # While it runs, the server holds its display's number: the one that answered is ours.
        self.check_display()
        log_path = os.path.join(self.folder, "openbox.log")
        with open(log_path, "wb") as log:
            openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=log, stderr=log)
        self.x_processes.append(openbox)

        def managed():
            if openbox.poll() is not None:
                with open(log_path, errors="replace") as log:
                    raise AssertionError("openbox ended: " + log.read())
            return "window id" in self.x_output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])

        wait_for(managed, "openbox to manage the screen", timeout=60)

    def _add_key(self, display, key):
        subprocess.run(["xauth", "-q", "add", display, ".", key], env=self.env, check=True,
                       timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def display_lost(self):
        """What of the session's X server and window manager has ended, or "": the display's
        number may then be another's, and every program on it fails or vanishes."""
        lost = ["the session's %s on %s ended with status %d"
                % (name, self.env["DISPLAY"], process.returncode)
                for process, name in zip(self.x_processes, ("Xvfb", "openbox"))
                if process.poll() is not None]
        log_path = os.path.join(self.folder, "openbox.log")
        if lost and os.path.exists(log_path):
            with open(log_path, errors="replace") as log:
                lost.append("openbox wrote: %r" % log.read()[-1000:])
        return "; ".join(lost)

    def check_display(self):
        lost = self.display_lost()
        if lost:
            raise AssertionError(lost)

    def _start_prefix(self):
        fonts = os.path.join(self.env["WINEPREFIX"], "drive_c", "windows", "Fonts")
        os.makedirs(fonts)
        for folder in FONT_FOLDERS:
            for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
                if name.endswith(".ttf"):
                    shutil.copy(os.path.join(folder, name), fonts)
        if not os.listdir(fonts):
            raise AssertionError("no TrueType font found for the prefix")
        subprocess.run([self.wine, "wineboot", "--init"], env=self.env, timeout=300,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        # A program that crashes ends with Wine's report on its error output, instead of
        # waiting behind a crash box for a click that never comes.
        subprocess.run([self.wine, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v",
                        "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"], env=self.env,
                       timeout=120, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)

    def x_output(self, command):
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=30)
        return result.stdout.decode(errors="replace") if result.returncode == 0 else ""

    def managed_windows(self, title):
        """The X windows of this title that the window manager manages (which have WM_STATE):
        Wine may give a window more than one X window of its name."""
        found = self.x_output(["xdotool", "search", "--onlyvisible", "--name",
                               "^%s$" % title]).split()
        return [w for w in found
                if "window state" in self.x_output(["xprop", "-id", w, "WM_STATE"])]

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL)

    def key(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    def click(self, x, y, button=1):
        # No --sync: it waits for the pointer to move, which it never does when it is there.
        self.xdotool("mousemove", str(x), str(y), "click", str(button))

    def screen_pixels(self, left, top, width, height):
        """The screen's pixels in the rectangle, as rows of (red, green, blue) bytes."""
        result = subprocess.run(
            ["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, left, top),
             "-depth", "8", "rgb:-"], env=self.env, capture_output=True, timeout=60, check=True)
        return result.stdout

    def start_windows_program(self, exe, extra_env=None, cwd=None, **popen):
        """The program started under Wine; its error output goes to a file of the session's,
        which error_output reads."""
        env = dict(self.env)
        env.update(extra_env or {})
        log_path = os.path.join(self.folder, "program-%d.log" % len(self.processes))
        with open(log_path, "wb") as log:
            process = subprocess.Popen([self.wine, exe], env=env, cwd=cwd or self.folder,
                                       stderr=log, **({"stdout": subprocess.DEVNULL, **popen}))
        process.log_path = log_path
        self.processes.append(process)
        return process

    def error_output(self, process, limit=2000):
        """The end of what the program (and Wine for it) wrote to its error output."""
        with open(process.log_path, "rb") as log:
            log.seek(max(0, os.path.getsize(process.log_path) - limit))
            return log.read().decode(errors="replace").strip()

    def close(self):
        stop(self.processes)
        if os.path.isdir(self.env["WINEPREFIX"]):
            for flag in ("-k", "-w"):
                subprocess.run([WINESERVER, flag], env=self.env, timeout=60,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stop(self.x_processes)
        shutil.rmtree(self.folder, ignore_errors=True)


def stop(processes):
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
