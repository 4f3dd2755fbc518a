"""Drives the real program under a virtual X server with real input events.

A small layer over Xvfb, setxkbmap, xdotool and ImageMagick's `import`, shared by
the storekeeper's-day test and scripts/screenshots.

- Xvfb picks a free display number itself (-displayfd), so runs side by side do
  not collide.
- The keyboard map is the Russian one (with its digits and full stop), so every
  character the storekeeper types has a key of its own: xdotool then never has
  to remap a key in passing, which can lose the first character.
- Windows are found by their captions. The program's WM_NAME carries UTF-8 bytes
  that Xlib cannot decode in a locale without Russian support, so
  `xdotool search --name` cannot match a Russian caption there; the windows of
  the program are found by their class name and told apart by the name
  `xdotool getwindowname` reads from _NET_WM_NAME. Every wait polls with a
  deadline.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import traceback

WAIT = float(os.environ.get("SKLAD_E2E_WAIT", "20"))  # seconds for a window to come or go


class Failure(Exception):
    pass


def _layout_runs(text):
    """The text cut into runs, each as (layout, run): "us" for a run that has
    Latin letters, "ru" for one that has Cyrillic ones, None for a run of
    digits, spaces and signs, which both layouts have keys for."""
    runs = []
    for ch in text:
        if ("a" <= ch <= "z") or ("A" <= ch <= "Z"):
            need = "us"
        elif "\u0400" <= ch <= "\u04ff":
            need = "ru"
        else:
            need = None
        if runs and (need is None or runs[-1][0] in (None, need)):
            runs[-1][1] += ch
            if runs[-1][0] is None:
                runs[-1][0] = need
        else:
            runs.append([need, ch])
    return [(need, run) for need, run in runs]


def _env_for_tools(display, utf8):
    env = dict(os.environ)
    env["DISPLAY"] = display
    env.pop("LC_ALL", None)
    # xdotool type needs a UTF-8 locale to read its argument; window names are
    # read as bytes and decoded here.
    env["LC_ALL"] = "C.UTF-8" if utf8 else "C"
    return env


class XSession:
    """One virtual X server with the program running on it."""

    def __init__(self, log=print, width=1280, height=1024):
        self.log = log
        self.program = None
        self.tmp = tempfile.mkdtemp(prefix="sklad-x-")
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.tmp, "xvfb.log"), "w"),
            start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + WAIT
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            self.close()
            raise Failure("Xvfb did not start (no display number)")
        self.display = ":" + number.strip().decode()
        self.env = _env_for_tools(self.display, False)
        self.env_utf8 = _env_for_tools(self.display, True)
        self._run(["setxkbmap", "-layout", "ru"])
        self.layout = "ru"
        self.log("Xvfb on display %s" % self.display)

    # ---------------------------------------------------------------- tools

    def _run(self, args, utf8=False, check=True, timeout=None):
        result = subprocess.run(args, env=self.env_utf8 if utf8 else self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=timeout or WAIT)
        if check and result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args, utf8=False):
        return self._run(["xdotool"] + [str(a) for a in args], utf8=utf8)

    # ------------------------------------------------------------- program

    def start(self, sklad, data_dir, extra_env=None):
        self.start_command([sklad, data_dir], extra_env)

    def start_command(self, argv, extra_env=None):
        """Starts the program as `argv`; its settings (the remembered data
        folder) live in the session's own folder unless extra_env says
        otherwise."""
        env = dict(os.environ)
        env.pop("LC_ALL", None)
        env.update({"DISPLAY": self.display, "LANG": "ru_RU.UTF-8", "QT_QPA_PLATFORM": "xcb",
                    "XDG_RUNTIME_DIR": self.tmp, "XDG_CONFIG_HOME": os.path.join(self.tmp, "config")})
        env.update(extra_env or {})
        self.program_out = open(os.path.join(self.tmp, "sklad.out"), "w+")
        self.program = subprocess.Popen(argv, env=env, stdout=self.program_out, stderr=subprocess.STDOUT)
        self.log("started %s (pid %d)" % (" ".join(argv), self.program.pid))

    def program_output(self):
        if not self.program:
            return ""
        self.program_out.flush()
        with open(self.program_out.name, errors="replace") as f:
            return f.read()

    def running(self):
        return self.program is not None and self.program.poll() is None

    def wait_exit(self, timeout=WAIT):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    # ------------------------------------------------------------- windows

    def all_windows(self):
        """The program's visible top-level windows: (id, caption, popup), popup
        being true for drop-down lists, menus and tooltips (Qt gives them the
        application's name as their caption, the caption of the message boxes)."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "sklad"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=WAIT)
        found = []
        for line in result.stdout.decode().split():
            name = subprocess.run(["xdotool", "getwindowname", line], env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=WAIT)
            info = subprocess.run(["xwininfo", "-id", line], env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=WAIT)
            if name.returncode == 0:
                # Popups bypass the window manager (override-redirect).
                popup = b"Override Redirect State: yes" in info.stdout
                found.append((int(line), name.stdout.decode("utf-8", errors="replace").rstrip("\n"), popup))
        return found

    def windows(self):
        """The program's visible windows but popups: a list of (id, caption)."""
        return [(wid, name) for wid, name, popup in self.all_windows() if not popup]

    def captions(self):
        return sorted(name for _, name in self.windows() if name)

    def find(self, caption):
        for wid, name in self.windows():
            if name == caption:
                return wid
        return None

    def wait_window(self, caption, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            wid = self.find(caption)
            if wid is not None:
                time.sleep(0.15)  # let the window finish its first paint
                return wid
            if not self.running():
                raise Failure('the program ended while waiting for the window "%s"' % caption)
            if time.monotonic() > deadline:
                raise Failure('the window "%s" did not appear within %g s (open: %s)'
                              % (caption, timeout, self.captions()))
            time.sleep(0.05)

    def wait_gone(self, caption, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while self.find(caption) is not None:
            if time.monotonic() > deadline:
                raise Failure('the window "%s" is still open after %g s' % (caption, timeout))
            time.sleep(0.05)
        time.sleep(0.1)

    def popups(self):
        return [wid for wid, _, popup in self.all_windows() if popup]

    def wait_popup(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while not self.popups():
            if time.monotonic() > deadline:
                raise Failure("no drop-down list or menu opened")
            time.sleep(0.05)
        time.sleep(0.15)

    def geometry(self, wid):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", wid).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    # --------------------------------------------------------------- input

    def click(self, caption, x, y, client_height=None):
        """A left click at (x, y) of the window's client area. With
        client_height the window has a menu bar above a client area of that
        height (the bar's height is what the window has beyond it)."""
        wid = self.wait_window(caption)
        wx, wy, _, wh = self.geometry(wid)
        top = wh - client_height if client_height else 0
        self.xdotool("mousemove", wx + x, wy + top + y, "click", "1")
        time.sleep(0.15)

    def click_window(self, caption, x, y):
        """A click at (x, y) of the whole window (the menu bar included)."""
        wid = self.wait_window(caption)
        wx, wy, _, _ = self.geometry(wid)
        self.xdotool("mousemove", wx + x, wy + y, "click", "1")
        time.sleep(0.15)

    def type(self, text):
        # Each layout lacks the other's letters: xdotool would lend such a
        # letter a spare key and take it back at once, and a program slower
        # to read its keys than that (a sanitizer build) then reads another
        # letter. So Latin letters are typed on the US layout and Cyrillic
        # ones on the Russian layout, switching only when the next run needs
        # the other one.
        for need, part in _layout_runs(text):
            self._use_layout(need)
            self.xdotool("type", "--delay", "40", part, utf8=True)
        time.sleep(0.15)

    def _use_layout(self, name):
        if name is None or name == self.layout:
            return
        # A pause on each side, for the program to take the keys typed so far
        # on the old layout and to learn the new one.
        time.sleep(0.3)
        self._run(["setxkbmap", "-layout", name])
        self.layout = name
        time.sleep(0.3)

    def key(self, *keys):
        for k in keys:
            # A Latin letter (ctrl+q, ctrl+shift+s) is pressed on the US
            # layout, as in type(); named keys (Return, F10) are on both.
            last = k.split("+")[-1]
            if len(last) == 1:
                self._use_layout(_layout_runs(last)[0][0])
            self.xdotool("key", "--delay", "40", k)
        time.sleep(0.15)

    # ------------------------------------------------------------ pictures

    def screenshot(self, path, wid=None):
        self._run(["import", "-window", str(wid) if wid else "root", path], check=False)

    def window_pixels(self, wid):
        """(width, height, RGB bytes) of a window's picture."""
        # Eight bits a sample: ImageMagick built for 16 would write two bytes each.
        data = subprocess.run(["import", "-window", str(wid), "-depth", "8", "ppm:-"], env=self.env,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=WAIT).stdout
        # P6 header: magic, width, height, maximum, each after white space.
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        pos += 1
        return int(fields[1]), int(fields[2]), data[pos:]

    # ------------------------------------------------------------- closing

    def close(self):
        if self.program is not None and self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)
            try:
                self.program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


class Scenario:
    """A check of the program in a temporary folder of its own (`tmp`, named
    with `prefix`) under an X session it starts (`x`); close() ends the
    session and removes the folder."""

    def __init__(self, prefix):
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        self.x = None

    def close(self):
        if self.x is not None:
            self.x.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def run_reported(driver, shot, where=lambda: ""):
    """Runs driver.run() and logs "PASSED"; on any failure logs the traceback
    of an unexpected error (a Failure says what failed itself), "FAILED",
    `where` it failed, and, when the program was started, a screenshot saved
    at `shot`, the open windows and the program's output. Closes the driver
    either way; returns the exit code, 0 or 1."""
    try:
        driver.run()
    except Exception as error:  # noqa: BLE001 - any failure is reported with the program's output
        if not isinstance(error, Failure):
            driver.log(traceback.format_exc())
        driver.log("FAILED%s: %s" % (where(), error))
        if driver.x is not None:
            driver.x.screenshot(shot)
            driver.log("open windows: %s; screenshot: %s" % (driver.x.captions(), shot))
            driver.log("program output:\n%s" % driver.x.program_output())
        driver.close()
        return 1
    driver.log("PASSED")
    driver.close()
    return 0


def message_box_kind(session, wid):
    """"error" when the box shows the red stop sign, else "message"."""
    width, height, rgb = session.window_pixels(wid)
    red = 0
    for i in range(0, min(len(rgb), width * height * 3), 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        if r > 170 and g < 90 and b < 90:
            red += 1
    return "error" if red > 30 else "message"
