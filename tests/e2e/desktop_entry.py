#!/usr/bin/python3
"""The desktop entry's Exec line run against the built program, under a
virtual X server, as a desktop starts it.

Usage: desktop_entry.py SKLAD SKLAD_CLI DESKTOP_FILE

The Exec line of DESKTOP_FILE is expanded by freedesktop.org's rules for
desktop entries and run with the built program first on PATH, its settings in
a folder of its own:
- as a file manager's "Открыть с помощью другого приложения" runs it, with a data folder: the
  windows open on that folder, which is remembered;
- as the applications menu runs it, with no folder: the remembered folder is
  used, no question asked;
- on a first start with nothing remembered: the folder question comes up, and
  Esc ends the program quietly.
Each time the folder in use is checked from outside: "Приход" (opened with
Alt+П, П) makes Prin.dbf in the data folder. Esc closes the receipt window and
Ctrl+Q ends the program with exit code 0.
"""

import configparser
import os
import shlex
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Failure, Scenario, XSession, run_reported  # noqa: E402

MAIN = "Ввод остатков"
RECEIPTS = "Приход"
QUESTION = "Выберите папку с таблицами склада"
BOXES = ("Склад", "Подтвердите")


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None, strict=False)
    entry.optionxform = str  # keys keep their letter case
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def expand_exec(line, files):
    """The command of an Exec line for `files` (a list of paths): %f and %u
    stand for one file and vanish with none, %F and %U for all of them, %%
    is a percent sign; the deprecated and the other codes are dropped."""
    argv = []
    for word in shlex.split(line):
        if word in ("%f", "%u"):
            argv += files[:1]
        elif word in ("%F", "%U"):
            argv += files
        elif word in ("%i", "%c", "%k", "%d", "%D", "%n", "%N", "%v", "%m"):
            continue
        else:
            argv.append(word.replace("%%", "%"))
    return argv


class Desktop(Scenario):
    def __init__(self, sklad, cli, desktop_file):
        super().__init__("sklad-desktop-")
        self.sklad = sklad
        self.cli = cli
        self.entry = desktop_entry(desktop_file)
        self.config = os.path.join(self.tmp, "config")
        self.data = os.path.join(self.tmp, "данные склада")  # Cyrillic and a blank

    def log(self, text):
        print("%s  %s" % (time.strftime("%H:%M:%S"), text), flush=True)

    def check(self, condition, text):
        if not condition:
            raise Failure(text)

    def run_exec(self, files):
        """Runs the Exec line as the desktop would, the built program first on PATH."""
        argv = expand_exec(self.entry["Exec"], files)
        self.check(argv and os.path.basename(argv[0]) == "sklad", "the Exec line does not run sklad: %s" % argv)
        path = os.path.dirname(self.sklad) + os.pathsep + os.environ.get("PATH", "")
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        lsan = os.environ.get("LSAN_OPTIONS", "")
        self.x.start_command(argv, {"PATH": path, "XDG_CONFIG_HOME": self.config,
                                    "LSAN_OPTIONS": (lsan + ":" if lsan else "") + "suppressions=" + supp})

    def no_box(self):
        time.sleep(0.4)
        for caption in BOXES:
            self.check(self.x.find(caption) is None, 'an unexpected box "%s" is open' % caption)

    def remembered(self):
        path = os.path.join(self.config, "sklad", "sklad.conf")
        if not os.path.exists(path):
            return None
        settings = configparser.ConfigParser(interpolation=None)
        settings.read(path, encoding="utf-8")
        return settings.get("General", "dataFolder", fallback=None)

    def receipts_table(self):
        return os.path.join(self.data, "Prin.dbf")

    def work_and_quit(self):
        """The windows are on self.data: "Приход" makes its table there; Esc
        closes the window; Ctrl+Q ends the program."""
        self.x.wait_window(MAIN)
        self.no_box()
        self.check(not os.path.exists(self.receipts_table()), "Prin.dbf is there before the receipt window opened")
        self.x.key("alt+Cyrillic_pe")  # "&Переход"
        self.x.wait_popup()
        self.x.key("Cyrillic_pe")      # "&Приход"
        self.x.wait_window(RECEIPTS)
        self.no_box()
        self.check(os.path.exists(self.receipts_table()), "the receipt window did not open on %s" % self.data)
        self.x.key("Escape")
        self.x.wait_gone(RECEIPTS)
        self.x.xdotool("windowfocus", "--sync", self.x.wait_window(MAIN))
        self.x.key("ctrl+q")
        code = self.x.wait_exit()
        self.check(code == 0, "the program ended with %s after Ctrl+Q; its output:\n%s" % (code, self.x.program_output()))

    def run(self):
        # The entry claims no folders: where no file manager is set as their
        # handler, it would become the default for every folder. A file
        # manager still offers it under "Открыть с помощью другого приложения".
        self.check("inode/directory" not in self.entry.get("MimeType", "").split(";"),
                   "the desktop entry claims folders (MimeType=inode/directory)")
        self.check(any(code in self.entry["Exec"] for code in ("%f", "%F", "%u", "%U")),
                   "the Exec line takes no file")
        subprocess.run([self.cli, "demo", self.data], check=True, stdout=subprocess.DEVNULL, timeout=120)
        self.x = XSession(log=self.log)

        self.log("STEP a file manager opens the data folder with the program")
        self.run_exec([self.data])
        self.work_and_quit()
        self.check(self.remembered() == self.data,
                   "the folder was not remembered (settings hold %r)" % self.remembered())

        self.log("STEP the applications menu starts it: the remembered folder")
        os.remove(self.receipts_table())
        self.run_exec([])
        self.work_and_quit()

        self.log("STEP a first start asks for the folder; Esc ends the program")
        shutil.rmtree(self.config)
        self.run_exec([])
        wid = self.x.wait_window(QUESTION)
        self.check(self.x.find(MAIN) is None, "the main window opened before the folder was chosen")
        self.x.xdotool("windowfocus", "--sync", wid)
        self.x.key("Escape")
        code = self.x.wait_exit()
        self.check(code == 0, "a cancelled folder question ended the program with %s" % code)
        self.check(self.remembered() is None, "a cancelled question remembered a folder")


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    desktop = Desktop(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3])
    return run_reported(desktop, os.path.join(os.getcwd(), "desktop_entry-failed.png"))


if __name__ == "__main__":
    sys.exit(main())
