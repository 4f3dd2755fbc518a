#!/usr/bin/python3
"""Pictures of the six windows, filled, on the demo data.

Usage: take_screenshots.py SKLAD SKLAD_CLI OUT_DIR

Starts the program under Xvfb on a fresh demo data folder, enters and saves a
few balances and a receipt with real input events, and saves main.png,
balances.png, index.png, about.png, receipts.png and statement.png in OUT_DIR,
and the first page of the statement's PDF as statement-pdf.png.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storekeeper_day as day_module  # noqa: E402
from storekeeper_day import (ABOUT, ABOUT_OK, BAL_CLOSE, BALANCES, INDEX, IX_BY_NAME, IX_CLOSE,  # noqa: E402
                             IX_STOREKEEPER, IX_TEXT, MAIN, MAIN_BALANCES, MAIN_INDEX, MAIN_RECEIPTS,
                             MAIN_SAVE, MAIN_SEARCH, MAIN_STATEMENT, RECEIPTS, REC_CLOSE,
                             REC_SAVE, REC_STOREKEEPER, ST_CLOSE, ST_SEARCH, STATEMENT, Day, find_file, read_table)


class Pictures(Day):
    def __init__(self, sklad, cli, out):
        self.logs = tempfile.mkdtemp(prefix="sklad-pictures-")
        super().__init__(sklad, cli, self.logs)
        self.out = out

    def close(self):
        super().close()
        shutil.rmtree(self.logs, ignore_errors=True)

    def picture(self, caption, name):
        wid = self.x.wait_window(caption)
        time.sleep(0.5)  # the last paint of a freshly filled window
        path = os.path.join(self.out, name)
        self.x.screenshot(path, wid)
        self.log("saved %s (%s)" % (path, caption))

    def run(self):
        subprocess.run([self.cli, "demo", self.data], check=True, stdout=subprocess.DEVNULL, timeout=120)
        self.catalog = read_table(find_file(self.data, "KACZCH.DBF"))
        self.x = day_module.XSession(log=self.log)
        self.x.start(self.sklad, self.data)
        self.x.wait_window(MAIN)
        self.picture(MAIN, "main.png")

        # A few balances of one storekeeper, found by a search.
        self.click(MAIN, MAIN_SEARCH)
        self.x.type("ждкт")
        self.x.key("Return")
        entries = [("101", "25"), ("102", "7"), ("103", "140"), ("104", "12")]
        for row, (card, quantity) in enumerate(entries):
            self.click(MAIN, self.main_cell(1, row))
            self.click(MAIN, self.main_cell(0, row))
            self.x.type(card)
            self.click(MAIN, self.main_cell(4, row))
            self.x.type(quantity)
            self.x.key("Return")
            self.click(MAIN, self.main_cell(5, row))
            self.x.type("1")
            time.sleep(0.2)
        self.click(MAIN, MAIN_SAVE)
        self.answer()  # one box for the whole save: «Сохранено карточек: 4 …»

        self.click(MAIN, MAIN_BALANCES)
        self.picture(BALANCES, "balances.png")
        self.close_window(BALANCES, BAL_CLOSE)

        self.open_window(INDEX, MAIN_INDEX)
        self.choose(INDEX, IX_STOREKEEPER, 1)
        self.click(INDEX, IX_BY_NAME)
        self.click(INDEX, IX_TEXT)
        self.x.type("ждкт")
        self.x.key("Return")
        self.click(INDEX, (30, 440))  # off the grid: no hover, no tooltip
        self.picture(INDEX, "index.png")
        self.close_window(INDEX, IX_CLOSE)

        self.open_about()
        self.picture(ABOUT, "about.png")
        self.close_window(ABOUT, ABOUT_OK)

        self.open_window(RECEIPTS, MAIN_RECEIPTS)
        self.choose(RECEIPTS, REC_STOREKEEPER, 1)
        self.click(RECEIPTS, self.receipt_cell(4, 2))
        self.x.type("10")
        self.x.key("Return")
        self.click(RECEIPTS, self.receipt_cell(1, 1))
        self.picture(RECEIPTS, "receipts.png")
        self.click(RECEIPTS, REC_SAVE)
        self.answer()
        self.close_window(RECEIPTS, REC_CLOSE)

        self.open_window(STATEMENT, MAIN_STATEMENT)
        # The rows of the saved balances in view: a search by name.
        self.click(STATEMENT, ST_SEARCH)
        self.x.type("ждкт")
        self.x.key("Return")
        self.picture(STATEMENT, "statement.png")
        self.close_window(STATEMENT, ST_CLOSE)
        self.statement_page()

    def statement_page(self):
        """The first page of the statement as the windows and sklad-cli save it
        in PDF, rendered by poppler."""
        pdf = os.path.join(self.logs, "ведомость.pdf")
        subprocess.run([self.cli, "statement", "--data", self.data, "-o", pdf], check=True, timeout=120)
        subprocess.run(["pdftoppm", "-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", pdf,
                        os.path.join(self.out, "statement-pdf")], check=True, timeout=120)
        self.log("saved %s (the statement's PDF, page 1)" % os.path.join(self.out, "statement-pdf.png"))


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    out = os.path.abspath(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    pictures = Pictures(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), out)
    return day_module.run_reported(pictures, os.path.join(out, "failed.png"))


if __name__ == "__main__":
    sys.exit(main())
