#!/usr/bin/python3
"""The keyboard on a desktop with the US layout active, under a virtual X
server, with real key events.

Usage: desktop_keys.py SKLAD SKLAD_CLI

- Alt and the key that carries «Ф» in the Russian layout (the key of Latin
  'a') opens «Файл»; there the key of «О» (Latin 'j') chooses «Открыть папку
  данных…», whose folder question comes up (Esc cancels it).
- The statement window's Ctrl+P opens the print preview; there Ctrl+P, and
  then Enter, open the print dialog (Esc closes it, and Esc the preview).
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Failure, Scenario, XSession, run_reported  # noqa: E402
from storekeeper_day import MAIN, MAIN_CLIENT_HEIGHT, MAIN_STATEMENT, STATEMENT  # noqa: E402

QUESTION = "Выберите папку с таблицами склада"
PREVIEW = "Предварительный просмотр"
PRINT = ("Печать", "Print")


class Keys(Scenario):
    def __init__(self, sklad, cli):
        super().__init__("sklad-keys-")
        self.sklad = sklad
        self.cli = cli
        self.data = os.path.join(self.tmp, "данные")

    def log(self, text):
        print("%s  %s" % (time.strftime("%H:%M:%S"), text), flush=True)

    def check(self, condition, text):
        if not condition:
            raise Failure(text)

    def us_layout(self):
        self.x._run(["setxkbmap", "-layout", "us"])
        self.x.layout = "us"
        time.sleep(0.3)

    def wait_print_dialog(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            for caption in PRINT:
                wid = self.x.find(caption)
                if wid is not None:
                    time.sleep(0.3)
                    return wid
            time.sleep(0.1)
        raise Failure("the print dialog did not open (open: %s)" % self.x.captions())

    def run(self):
        subprocess.run([self.cli, "demo", self.data], check=True, stdout=subprocess.DEVNULL, timeout=120)
        self.x = XSession(log=self.log)
        self.x.start(self.sklad, self.data, {"XDG_CONFIG_HOME": os.path.join(self.tmp, "config")})
        main = self.x.wait_window(MAIN)
        self.us_layout()
        self.x.xdotool("windowfocus", "--sync", main)

        self.log("STEP Alt+A (the key of «Ф») opens «Файл»; J (the key of «О») chooses «Открыть папку данных…»")
        self.x.xdotool("key", "--delay", "40", "alt+a")
        self.x.wait_popup()
        self.x.xdotool("key", "--delay", "40", "j")
        question = self.x.wait_window(QUESTION)
        self.check(not self.x.popups(), "the menu stayed open")
        self.x.xdotool("windowfocus", "--sync", question)
        self.x.key("Escape")
        self.x.wait_gone(QUESTION)

        self.log("STEP the statement's Ctrl+P opens the preview; there Ctrl+P and Enter open the print dialog")
        self.x.click(MAIN, *MAIN_STATEMENT, client_height=MAIN_CLIENT_HEIGHT)
        statement = self.x.wait_window(STATEMENT)
        self.x.xdotool("windowfocus", "--sync", statement)
        self.x.xdotool("key", "--delay", "40", "ctrl+p")
        preview = self.x.wait_window(PREVIEW, timeout=60)
        for key in ("ctrl+p", "Return"):
            self.x.xdotool("windowfocus", "--sync", preview)
            time.sleep(0.3)
            self.x.xdotool("key", "--delay", "40", key)
            dialog = self.wait_print_dialog()
            self.log("%s: the print dialog is open" % key)
            self.x.xdotool("windowfocus", "--sync", dialog)
            self.x.key("Escape")
            deadline = time.monotonic() + 20
            while any(self.x.find(c) is not None for c in PRINT):
                self.check(time.monotonic() < deadline, "the print dialog did not close on Esc")
                time.sleep(0.1)
            self.check(self.x.find(PREVIEW) is not None, "the preview closed with the print dialog")
        self.x.xdotool("windowfocus", "--sync", preview)
        self.x.key("Escape")
        self.x.wait_gone(PREVIEW)
        self.check(self.x.running(), "the program ended")


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    keys = Keys(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    return run_reported(keys, os.path.join(os.getcwd(), "desktop_keys-failed.png"))


if __name__ == "__main__":
    sys.exit(main())
