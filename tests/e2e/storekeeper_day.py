#!/usr/bin/python3
"""A storekeeper's day with the real program under a virtual X server.

Usage: storekeeper_day.py SKLAD SKLAD_CLI

Makes a demo data folder with `sklad-cli demo`, starts `sklad DATA_DIR` under
Xvfb and works through the day with real mouse clicks and keys: balances
entered, saved, saved again and changed, a full screen of them typed by
keyboard alone, one message box per save; a receipt accepted in part and in
full; the statement searched, built for one storekeeper and for all, and saved
as PDF and XLSX from its window; cards
found by number and by name in the card-file index, listed and one removed;
the balances list and the about box; "Выход". After each step the outcome is
checked from outside: the open windows by their captions, the message boxes
that came up, OSGP.DBF and Prin.dbf read with dbfread, and the statement that
`sklad-cli statement` prints, against figures worked out here from the demo
tables. A failed step leaves a screenshot and the log in the working folder.
"""

import csv
import datetime
import decimal
import io
import os
import subprocess
import sys
import time

import dbfread

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import WAIT, Failure, Scenario, XSession, message_box_kind, run_reported  # noqa: E402

MAIN = "Ввод остатков"
RECEIPTS = "Приход"
STATEMENT = "Выходные остатки"
INDEX = "Оглавление"
BALANCES = "Остатки"
ABOUT = "О программе"
BOX = "Склад"          # the program's message and error boxes
QUESTION = "Подтвердите"

MAIN_CLIENT_HEIGHT = 439  # the main window's client area lies below its menu bar

# Main window controls (client coordinates of their centres).
MAIN_SEARCH = (593, 74)
MAIN_SAVE = (76, 408)
MAIN_BALANCES = (104, 368)
MAIN_INDEX = (288, 368)
MAIN_RECEIPTS = (472, 368)
MAIN_STATEMENT = (656, 368)
MAIN_EXIT = (685, 408)
MAIN_ALL = (380, 408)
MAIN_GRID = (8, 120)
MAIN_COLS = [60, 343, 60, 64, 64, 119]
MAIN_ROW_HEIGHT = 21
MENU_HELP = (193, 10)  # "Помощь" in the menu bar (window coordinates)

# Receipt window.
REC_STOREKEEPER = (248, 74)
REC_TICK = (796, 76)  # "Принять всё сдаваемое кол-во"
REC_SAVE = (93, 488)
REC_ACCEPTED = (372, 488)
REC_CLOSE = (865, 488)
REC_GRID = (8, 96)
REC_COLS = [75, 304, 64, 102, 112, 64, 96]
REC_ROW_HEIGHT = 24
REC_VISIBLE_ROWS = 12

# Statement window.
ST_SEARCH = (303, 74)
ST_STOREKEEPER = (303, 106)
ST_STOREKEEPER_FIND = (435, 104)
ST_ALL = (629, 80)
ST_CLOSE = (675, 526)
ST_GRID_CELL = (58, 164)  # the first product row's name
SAVE_AS = "Сохранить как"  # the save dialog of the windows' «Сохранить как…»

# Card-file index.
IX_STOREKEEPER = (210, 74)
IX_BY_NUMBER = (343, 90)
IX_BY_NAME = (343, 114)
IX_TEXT = (472, 146)
IX_ALL_CARDS = (148, 136)
IX_FIRST_ROW = (160, 227)
IX_CLOSE = (604, 435)

# The handovers still to accept.
PENDING = "Сдачи, не принятые полностью"
PENDING_FIRST_ROW = (68, 116)

BAL_CLOSE = (724, 424)
ABOUT_OK = (168, 256)

STOREKEEPERS = ["1. Волынская Т.Г.", "2. Мельничук О.Д.", "3. Яровая Л.Ф.", "4. Беляк Ж.Р.", "5. Дронь Ц.Ш."]

LOG_NAME = "storekeeper_day.log"


def cell_centre(origin, widths, row_height, col, row, header=0):
    x = origin[0] + 1 + sum(widths[:col]) + widths[col] // 2
    y = origin[1] + 1 + header + row * row_height + row_height // 2
    return x, y


def read_table(path):
    if not os.path.exists(path):
        raise Failure("%s does not exist" % os.path.basename(path))
    return [dict(r) for r in dbfread.DBF(path, encoding="cp1251", char_decode_errors="strict")]


def read_own_table(path):
    """OSGP.DBF and Prin.dbf: the statement takes a missing one as empty."""
    return read_table(path) if os.path.exists(path) else []


def find_file(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return os.path.join(folder, entry)
    return os.path.join(folder, name)


def number(value):
    """A field's number as the exact decimal it spells."""
    return decimal.Decimal(repr(value)) if isinstance(value, float) else decimal.Decimal(value)


def rounded(value):
    """To at most 15 significant digits, a half away from zero."""
    if value != 0 and len(value.as_tuple().digits) > 15:
        unit = decimal.Decimal(1).scaleb(value.adjusted() - 14)
        value = value.quantize(unit, rounding=decimal.ROUND_HALF_UP)
    return value


def general(value):
    """A number's text with a decimal comma, no trailing zeros; "" for none."""
    if value is None:
        return ""
    if value == 0:
        return "0"
    return format(value.normalize(), "f").replace(".", ",")


def name_key(name):
    """Names meet in a row by their first 50 characters, ignoring letter case."""
    return name[:50].rstrip(" ").upper()


def expected_statement(issues, handovers, balances, receipts, storekeeper=None):
    """The movement statement worked out from the four tables, as the rows of
    cells `sklad-cli statement` prints (header row included)."""
    if storekeeper is not None:
        balances = [b for b in balances if b["NKL"] == str(storekeeper)]
        receipts = [r for r in receipts if int(r["NKL"]) == storekeeper]
    names = {}
    for table in (issues, handovers, balances):
        for r in table:
            names.setdefault(name_key(r["NCHTO"]), r["NCHTO"])
    one = storekeeper is not None
    rows = [["Наименование ЧТО", "Остаток начальный", "Сумма нач.ост.", "Приход", "Сумма прихода", "Расход",
             "Сумма расхода", "Остаток выходной", "Сумма вых.ост."]]
    totals = [decimal.Decimal(0)] * 4
    for key in sorted(names):
        def mine(r):
            return name_key(r["NCHTO"]) == key
        bal = next((b for b in balances if mine(b)), None)
        opening = number(bal["OST"]) if bal else (None if one else decimal.Decimal(0))
        received = sum((number(r["NKOL"]) for r in receipts if mine(r)), decimal.Decimal(0))
        if one and received == 0:
            received = None
        issued = sum((number(r["KOL"]) for r in issues if mine(r)), decimal.Decimal(0))
        closing = (opening or 0) + (received or 0) - issued
        # One price: the first balance, else handover, else issue record whose price is not 0.
        price = next((number(r["OCN"]) for table in (balances, handovers, issues) for r in table
                      if mine(r) and number(r["OCN"]) != 0), decimal.Decimal(0))
        quantities = [opening, received, issued, closing]
        values = [None if q is None else rounded(q * price) for q in quantities]
        for i, v in enumerate(values):
            if v is not None:
                totals[i] += v
        row = [names[key]]
        for q, v in zip(quantities, values):
            row += [general(None if q is None else rounded(q)), general(v)]
        rows.append(row)
    rows.append(["Итого:", "", general(totals[0]), "", general(totals[1]), "", general(totals[2]), "",
                 general(totals[3])])
    return rows


class Day(Scenario):
    def __init__(self, sklad, cli, workdir):
        super().__init__("sklad-e2e-")
        self.sklad = sklad
        self.cli = cli
        self.workdir = workdir
        self.log_file = open(os.path.join(workdir, LOG_NAME), "w", encoding="utf-8")
        self.step_name = "start"
        self.data = os.path.join(self.tmp, "данные склада")  # a folder name with Cyrillic and a blank

    def log(self, text):
        line = "%s  %s" % (time.strftime("%H:%M:%S"), text)
        print(line, flush=True)
        self.log_file.write(line + "\n")
        self.log_file.flush()

    # ------------------------------------------------------------ helpers

    def fail(self, text):
        raise Failure(text)

    def check(self, condition, text):
        if not condition:
            self.fail(text)

    def alive(self):
        if not self.x.running():
            self.fail("the program ended (exit code %s); its output:\n%s"
                      % (self.x.program.returncode, self.x.program_output()))

    def expect_windows(self, *captions):
        """Exactly these windows of the program are open (no message box)."""
        deadline = time.monotonic() + 3
        while True:
            open_now = self.x.captions()
            if open_now == sorted(captions):
                return
            if time.monotonic() > deadline:
                self.fail("open windows are %s, expected %s" % (open_now, sorted(captions)))
            time.sleep(0.05)

    def answer(self, caption=BOX, kind="message", key="Return"):
        """Waits for a message box, checks what it is and answers it."""
        wid = self.x.wait_window(caption)
        if caption == BOX:
            got = message_box_kind(self.x, wid)
            if got != kind:
                self.fail('a message box "%s" came up as %s, expected %s' % (caption, got, kind))
        width = self.x.geometry(wid)[2]
        self.log('  box "%s" (%s, %d px wide) answered with %s'
                 % (caption, kind if caption == BOX else "question", width, key))
        self.x.xdotool("windowfocus", "--sync", wid)
        self.x.key(key)
        deadline = time.monotonic() + WAIT
        while wid in [w for w, _ in self.x.windows()]:
            if time.monotonic() > deadline:
                self.fail('the box "%s" did not close' % caption)
            time.sleep(0.05)
        time.sleep(0.15)
        return width

    def no_box(self):
        """No message box is open now, nor comes up in a moment."""
        time.sleep(0.4)
        for caption in (BOX, QUESTION):
            wid = self.x.find(caption)
            if wid is not None:
                kind = message_box_kind(self.x, wid) if caption == BOX else "question"
                self.fail('an unexpected box "%s" (%s) is open' % (caption, kind))

    def click(self, caption, point):
        if caption == MAIN:
            self.x.click(caption, point[0], point[1], MAIN_CLIENT_HEIGHT)
        else:
            self.x.click(caption, point[0], point[1])

    def open_window(self, caption, button, opener=MAIN):
        """A click on `button` of the window `opener` opens the window `caption`."""
        self.click(opener, button)
        return self.x.wait_window(caption)

    def close_window(self, caption, button, *left):
        """A click on `button` closes the window; then exactly `left` are open."""
        self.click(caption, button)
        self.x.wait_gone(caption)
        if left:
            self.expect_windows(*left)

    def open_about(self):
        """Menu "Помощь" → "О программе..."."""
        self.x.click_window(MAIN, *MENU_HELP)
        self.x.wait_popup()
        self.x.key("Down", "Return")
        return self.x.wait_window(ABOUT)

    def main_cell(self, col, row):
        return cell_centre(MAIN_GRID, MAIN_COLS, MAIN_ROW_HEIGHT, col, row)

    def receipt_cell(self, col, row):
        return cell_centre(REC_GRID, REC_COLS, REC_ROW_HEIGHT, col, row - 1, header=REC_ROW_HEIGHT)

    def choose(self, caption, point, storekeeper):
        """Opens a drop-down list of storekeepers and picks one by its digit."""
        self.click(caption, point)
        self.x.wait_popup()
        self.x.type(str(storekeeper))
        self.x.key("Return")
        deadline = time.monotonic() + WAIT
        while self.x.popups():
            if time.monotonic() > deadline:
                self.fail("the drop-down list did not close")
            time.sleep(0.05)

    def statement(self, storekeeper=None):
        args = [self.cli, "statement", "--data", self.data]
        if storekeeper:
            args += ["--storekeeper", str(storekeeper)]
        env = dict(os.environ, LANG="ru_RU.UTF-8")
        env.pop("LC_ALL", None)
        result = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if result.returncode != 0:
            self.fail("sklad-cli statement failed: %s" % result.stderr.decode(errors="replace"))
        return list(csv.reader(io.StringIO(result.stdout.decode("utf-8"), newline="")))

    def check_statement(self, storekeepers=(None,)):
        """`sklad-cli statement` gives the figures worked out from the tables,
        for all storekeepers and for each one asked for."""
        # The issues and handovers are the demo tables as made; the balances
        # and receipts are what the program wrote.
        issues, handovers = self.demo_issues, self.demo_handovers
        balances = read_own_table(find_file(self.data, "OSGP.DBF"))
        receipts = read_own_table(find_file(self.data, "Prin.dbf"))
        for sk in storekeepers:
            want = expected_statement(issues, handovers, balances, receipts, sk)
            got = self.statement(sk)
            who = "storekeeper %s" % sk if sk else "all storekeepers"
            if got != want:
                for i, (g, w) in enumerate(zip(got, want)):
                    if g != w:
                        self.fail("statement of %s, row %d: got %s, expected %s" % (who, i, g, w))
                self.fail("statement of %s: %d rows, expected %d" % (who, len(got), len(want)))
            self.log("  statement of %s: %d products, totals %s" % (who, len(want) - 2, want[-1][2::2]))

    def balance_records(self):
        return read_table(find_file(self.data, "OSGP.DBF"))

    def expect_cards(self, cards):
        got = self.balance_records()
        fields = ["NKART", "DOST", "CHTO", "NCHTO", "OCN", "VES", "EI", "NKL", "NSKL", "OST", "CI", "KZK"]
        self.check(len(got) == len(cards), "OSGP.DBF holds %d cards, expected %d: %s"
                   % (len(got), len(cards), [(r.get("NKART"), r.get("NCHTO"), r.get("OST")) for r in got]))
        for i, (g, w) in enumerate(zip(got, cards)):
            for f in fields:
                a, b = g.get(f), w[f]
                if f == "DOST":
                    ok = a in b  # the balance date: today as the program saw it
                elif isinstance(b, float):
                    ok = a is not None and abs(float(a) - b) < 0.0005
                else:
                    ok = a == b
                self.check(ok, "OSGP.DBF card %d field %s is %r, expected %r" % (i + 1, f, a, b))

    # -------------------------------------------------------------- steps

    def step(self, name, action):
        self.step_name = name
        self.log("STEP %s" % name)
        action()
        self.alive()

    def run(self):
        subprocess.run([self.cli, "demo", self.data], check=True, stdout=subprocess.DEVNULL, timeout=120)
        self.catalog = read_table(find_file(self.data, "KACZCH.DBF"))
        self.demo_handovers = read_table(find_file(self.data, "ARA.DBF"))
        self.demo_issues = read_table(find_file(self.data, "RAS.dbf"))
        self.x = XSession(log=self.log)
        self.day_start = datetime.date.today()
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        lsan = os.environ.get("LSAN_OPTIONS", "")
        self.x.start(self.sklad, self.data,
                     {"LSAN_OPTIONS": (lsan + ":" if lsan else "") + "suppressions=" + supp})
        self.step("start-up", self.start_up)
        self.step("statement on the new data folder", self.statement_on_new_folder)
        self.step("balances: search the catalog, enter two rows, save", self.enter_balances)
        self.step("balances: save again (already in the base)", self.save_again)
        self.step("balances: change one quantity and save", self.change_quantity)
        self.step("receipts: accept part of one handover and all of another, save", self.accept_receipts)
        self.step("receipts: the accepted view, close", self.accepted_view)
        self.step("a statement row's movement card; the handovers still to accept", self.card_and_pending)
        self.step("receipts: two delivery notes of one product on one day", self.receipts_two_notes)
        self.step("receipts: a row refused for a bad date, the others saved; corrected and saved again",
                  self.receipts_retry)
        self.step("receipts: reopened, every remaining quantity accepted", self.receipts_reopened)
        self.step("statement: search by name, one storekeeper, all", self.statement_window)
        self.step("statement: saved as PDF (Ctrl+Shift+S) and XLSX (the grid's menu)", self.statement_documents)
        self.step("card-file index: by number, by name, all cards, remove one", self.card_index)
        self.step("balances list and about box", self.balances_and_about)
        self.step("balances: two rows typed, a search asks to save them first", self.save_before_search)
        self.step("balances: a full screen typed by keyboard only, saved with one box", self.balances_by_keyboard)
        self.step_name = "Выход"
        self.log("STEP Выход")
        self.click(MAIN, MAIN_EXIT)
        code = self.x.wait_exit()
        self.check(code is not None, "the program is still running after \"Выход\"")
        self.check(code == 0, "the program ended with exit code %s after \"Выход\"; its output:\n%s"
                   % (code, self.x.program_output()))
        self.log("the program ended with exit code 0")

    def dates_today(self):
        return {self.day_start, datetime.date.today()}

    def start_up(self):
        self.x.wait_window(MAIN)
        self.expect_windows(MAIN)
        self.check(not os.path.exists(find_file(self.data, "OSGP.DBF")), "OSGP.DBF exists before the first save")

    def statement_on_new_folder(self):
        """Before the first balance save and the first receipt there is no
        OSGP.DBF and no Prin.dbf: the statement shows the issues and the
        handovers all the same, in the window and from the command line."""
        for name in ("OSGP.DBF", "Prin.dbf"):
            self.check(not os.path.exists(find_file(self.data, name)), "%s exists on the new data folder" % name)
        self.open_window(STATEMENT, MAIN_STATEMENT)
        self.no_box()
        self.expect_windows(MAIN, STATEMENT)
        self.close_window(STATEMENT, ST_CLOSE, MAIN)
        self.check_statement((None, 1))

    def enter_balances(self):
        # A part of names typed in small letters: the catalog stores it in
        # capitals, so it is found by the second, upper-cased try.
        self.search = "ждкт"
        exact = [r for r in self.catalog if self.search in r["NCHTO"]]
        found = [r for r in self.catalog if self.search.upper() in r["NCHTO"]]
        self.check(not exact and len(found) >= 2 and found[0] is not self.catalog[0],
                   "the demo catalog does not suit the search step")
        self.click(MAIN, MAIN_SEARCH)
        self.x.type(self.search)
        self.x.key("Return")
        self.no_box()
        self.rows = [
            {"card": "101", "quantity": "25", "storekeeper": 2, "product": found[0]},
            {"card": "102", "quantity": "7", "storekeeper": 3, "product": found[1]},
        ]
        for row, entry in enumerate(self.rows):
            self.type_row(row, entry)
        self.click(MAIN, MAIN_SAVE)
        self.answer()  # one box for the whole save: «Сохранено карточек: 2 …»
        self.no_box()
        self.expect_windows(MAIN)
        self.expect_cards([self.card(e) for e in self.rows])

    def card(self, entry):
        p = entry["product"]
        return {"NKART": entry["card"], "DOST": self.dates_today(), "CHTO": p["CHTO"], "NCHTO": p["NCHTO"],
                "OCN": float(p["OCN"]), "VES": float(p["VES"]), "EI": p["EI"], "NKL": str(entry["storekeeper"]),
                "NSKL": "72", "OST": int(entry["quantity"]), "CI": p["CI"], "KZK": p["KZK"]}

    def save_again(self):
        before = open(find_file(self.data, "OSGP.DBF"), "rb").read()
        self.click(MAIN, MAIN_SAVE)
        self.answer()  # one box: both rows already in the base
        self.no_box()
        self.check(open(find_file(self.data, "OSGP.DBF"), "rb").read() == before,
                   "the second save changed OSGP.DBF")
        self.expect_windows(MAIN)

    def change_quantity(self):
        self.rows[0]["quantity"] = "30"
        self.click(MAIN, self.main_cell(4, 0))
        self.x.type(self.rows[0]["quantity"])
        self.x.key("Return")
        self.click(MAIN, MAIN_SAVE)
        self.answer()  # one box: row 1 changed, row 2 already in the base
        self.no_box()
        self.expect_cards([self.card(e) for e in self.rows])

    def accept_receipts(self):
        self.open_window(RECEIPTS, MAIN_RECEIPTS)
        self.expect_windows(MAIN, RECEIPTS)
        self.check(os.path.exists(find_file(self.data, "Prin.dbf")), "opening the receipts left no Prin.dbf")
        self.check(read_table(find_file(self.data, "Prin.dbf")) == [], "Prin.dbf is not empty before the save")
        # Two handovers of different products among the rows in view.
        handovers = self.demo_handovers
        first = next(r for r in range(1, REC_VISIBLE_ROWS) if handovers[r - 1]["KOL"] >= 2)
        second = next(r for r in range(1, REC_VISIBLE_ROWS)
                      if r != first and handovers[r - 1]["NCHTO"] != handovers[first - 1]["NCHTO"])
        part = handovers[first - 1]["KOL"] // 2
        whole = handovers[second - 1]["KOL"]
        self.storekeeper = 3
        self.choose(RECEIPTS, REC_STOREKEEPER, self.storekeeper)
        self.no_box()
        self.click(RECEIPTS, self.receipt_cell(4, first))
        self.x.type(str(part))
        self.x.key("Return")
        # The date of the second handover: the date editor over its cell.
        other_date = datetime.date(2024, 3, 1)
        self.click(RECEIPTS, self.receipt_cell(2, second))
        self.x.key("Home")
        self.x.type(other_date.strftime("%d%m%Y"))
        self.click(RECEIPTS, self.receipt_cell(4, second))
        self.x.type(str(whole))
        self.x.key("Return")
        self.no_box()
        self.click(RECEIPTS, REC_SAVE)
        self.answer()  # one box for the save: «Сохранено строк прихода: 2 …»
        self.no_box()
        got = read_table(find_file(self.data, "Prin.dbf"))
        want = []
        for row, accepted, dates in ((first, part, self.dates_today()), (second, whole, {other_date})):
            h = handovers[row - 1]
            want.append({"NKL": self.storekeeper, "NAKL": str(h["NAKL"])[:4], "NCHTO": h["NCHTO"], "DOST": dates,
                         "KOL": h["KOL"], "NKOL": accepted, "CI": str(int(h["CI"]))})
        self.check(len(got) == 2, "Prin.dbf holds %d receipts, expected 2: %s" % (len(got), got))
        for i, (g, w) in enumerate(zip(got, want)):
            for f, value in w.items():
                ok = g.get(f) in value if f == "DOST" else g.get(f) == value
                self.check(ok, "Prin.dbf receipt %d field %s is %r, expected %r" % (i + 1, f, g.get(f), value))
        self.check_statement((None, self.storekeeper))

    def accepted_view(self):
        self.click(RECEIPTS, REC_ACCEPTED)
        self.no_box()
        self.expect_windows(MAIN, RECEIPTS)
        self.close_window(RECEIPTS, REC_CLOSE, MAIN)

    # The receipt window trusted with a day's handovers: the receipts are
    # checked against Prin.dbf as it was before each step.

    def receipt_records(self):
        return read_table(find_file(self.data, "Prin.dbf"))

    def fresh_handovers(self):
        """Grid rows (1-based) of handovers whose products have no receipt yet."""
        taken = {r["NCHTO"] for r in self.receipt_records()}
        return [i for i, h in enumerate(self.demo_handovers, 1) if h["NCHTO"] not in taken]

    def check_new_receipts(self, before, want):
        """Prin.dbf holds the records `before` unchanged and then `want`
        (NAKL, NCHTO, DOST, NKOL of each, storekeeper 2)."""
        got = self.receipt_records()
        self.check(got[:len(before)] == before, "records saved earlier were changed: %s" % got[:len(before)])
        new = [(r["NAKL"], r["NCHTO"], r["DOST"], r["NKL"], r["NKOL"]) for r in got[len(before):]]
        self.check(new == [(str(n), name, d, 2, q) for n, name, d, q in want],
                   "Prin.dbf got the receipts %s, expected %s" % (new, want))

    def receipts_two_notes(self):
        self.open_window(RECEIPTS, MAIN_RECEIPTS)
        self.expect_windows(MAIN, RECEIPTS)
        self.choose(RECEIPTS, REC_STOREKEEPER, 2)
        self.no_box()
        handovers = self.demo_handovers
        fresh = self.fresh_handovers()
        pair = next(((a, b) for a in fresh for b in fresh
                     if a < b and handovers[a - 1]["NCHTO"] == handovers[b - 1]["NCHTO"]
                     and handovers[a - 1]["NAKL"] != handovers[b - 1]["NAKL"]), None)
        self.check(pair is not None, "the demo handovers have no product under two delivery notes")
        before = self.receipt_records()
        # From row 1 down to the two rows by the arrow key, typing into each.
        self.click(RECEIPTS, self.receipt_cell(4, 1))
        want = []
        row = 1
        for target in pair:
            h = handovers[target - 1]
            self.x.key(*["Down"] * (target - row))
            row = target
            quantity = max(1, h["KOL"] // 3)
            self.x.type(str(quantity))
            self.x.key("Return")
            want.append((h["NAKL"], h["NCHTO"], datetime.date.today(), quantity))
        self.no_box()
        self.click(RECEIPTS, REC_SAVE)
        self.answer()  # one box for the save
        self.no_box()
        self.check_new_receipts(before, want)
        self.log("  %s: notes %s and %s, two receipts" % (want[0][1], want[0][0], want[1][0]))

    def receipts_retry(self):
        handovers = self.demo_handovers
        rows = [r for r in self.fresh_handovers() if r < REC_VISIBLE_ROWS]
        names = []
        for r in rows:
            if handovers[r - 1]["NCHTO"] not in [handovers[n - 1]["NCHTO"] for n in names]:
                names.append(r)
        self.check(len(names) >= 3, "the demo handovers in view do not suit the retry step")
        good, bad, slip = names[:3]
        before = self.receipt_records()
        # Back to the top of the list, which the last step scrolled down.
        self.click(RECEIPTS, self.receipt_cell(1, 1))
        self.x.key("ctrl+Home")
        for r in (good, bad):
            self.click(RECEIPTS, self.receipt_cell(4, r))
            self.x.type("1")
            self.x.key("Return")
        # 31.02.2026 fills the date editor in full, but is no date.
        self.click(RECEIPTS, self.receipt_cell(2, bad))
        self.x.type("31022026")
        self.click(RECEIPTS, self.receipt_cell(1, bad))
        self.no_box()
        # The row with the bad date is refused and the other saved; one box
        # tells both ("… не сохранено: 1 — Строка …, «Дата»: «31.02.2026» — не дата.").
        self.click(RECEIPTS, REC_SAVE)
        self.answer()
        self.no_box()
        today = datetime.date.today()
        h = handovers[good - 1]
        self.check_new_receipts(before, [(h["NAKL"], h["NCHTO"], today, 1)])
        # A minus typed into another row: one box refusing it, closed with
        # Enter, and no other after it.
        self.click(RECEIPTS, self.receipt_cell(4, slip))
        self.x.key("minus")
        self.answer()
        self.no_box()
        self.x.key("BackSpace")
        self.no_box()
        # The date put right, the save again: the first row is not saved twice.
        corrected = datetime.date(2026, 2, 28)
        self.click(RECEIPTS, self.receipt_cell(2, bad))
        self.x.type(corrected.strftime("%d%m%Y"))
        self.click(RECEIPTS, self.receipt_cell(1, bad))
        self.click(RECEIPTS, REC_SAVE)
        self.answer()  # one box for the save
        self.no_box()
        b = handovers[bad - 1]
        self.check_new_receipts(before, [(h["NAKL"], h["NCHTO"], today, 1), (b["NAKL"], b["NCHTO"], corrected, 1)])

    def receipts_reopened(self):
        """Reopened, the window shows what is still to be accepted of every
        handover: accepting all of it makes every handover's receipts add up to
        its quantity."""
        self.close_window(RECEIPTS, REC_CLOSE, MAIN)
        before = self.receipt_records()

        def accepted(records, h):
            return sum(r["NKOL"] for r in records if r["NCHTO"] == h["NCHTO"] and r["NAKL"].strip() == str(h["NAKL"]))

        remaining = [h["KOL"] - accepted(before, h) for h in self.demo_handovers]
        self.open_window(RECEIPTS, MAIN_RECEIPTS)
        self.click(RECEIPTS, REC_TICK)
        self.click(RECEIPTS, REC_SAVE)
        self.answer()  # one box for the whole list
        self.no_box()
        after = self.receipt_records()
        for h, left in zip(self.demo_handovers, remaining):
            added = accepted(after, h) - accepted(before, h)
            self.check(added == max(left, 0), "%s, note %s: %d accepted by the tick, %d was still to accept"
                       % (h["NCHTO"], h["NAKL"], added, left))
        self.log("  %d handovers accepted in full" % sum(1 for left in remaining if left > 0))
        self.close_window(RECEIPTS, REC_CLOSE, MAIN)
        self.check_statement((None, 2))

    def statement_window(self):
        self.open_window(STATEMENT, MAIN_STATEMENT)
        self.no_box()
        self.expect_windows(MAIN, STATEMENT)
        rows = self.statement()
        hit = next(i for i, r in enumerate(rows) if self.search.upper() in r[0])
        self.check(1 < hit < len(rows) - 2, "the demo statement does not suit the search step")
        # A hit below the first row: searching again asks whether to go on.
        self.click(STATEMENT, ST_SEARCH)
        self.x.type(self.search)
        self.x.key("Return")
        self.no_box()
        self.x.key("Return")
        self.answer(QUESTION, key="Escape")  # start again from the top: the same hit, no message
        self.no_box()
        self.x.key("ctrl+a")
        self.x.type("щщщ")
        self.x.key("Return")
        self.answer(QUESTION, key="Escape")
        self.answer()  # "Поиск не дал результата."
        self.no_box()
        # The statement of one storekeeper, then of all.
        self.choose(STATEMENT, ST_STOREKEEPER, 2)
        self.click(STATEMENT, ST_STOREKEEPER_FIND)
        self.no_box()
        self.click(STATEMENT, ST_ALL)
        self.no_box()
        self.expect_windows(MAIN, STATEMENT)
        self.check_statement((None, 2, 3))
        self.close_window(STATEMENT, ST_CLOSE, MAIN)

    def statement_documents(self):
        """The statement window saves the statement it shows: Ctrl+Shift+S
        into a PDF named in the save dialog, the grid's right-click menu into
        an XLSX; each holds every product `sklad-cli statement` prints."""
        self.open_window(STATEMENT, MAIN_STATEMENT)
        self.no_box()
        names = [row[0] for row in self.statement()[1:-1]]
        pdf = os.path.join(self.tmp, "ведомость из окна.pdf")
        self.x.key("ctrl+shift+s")
        self.save_as(pdf)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], stdout=subprocess.PIPE, check=True,
                              timeout=120).stdout.decode("utf-8")
        self.check("Ведомость движения товарной номенклатуры по складу ГП № 72" in text, "the PDF has no title")
        missing = [name for name in names if name not in text]
        self.check(not missing, "the PDF lacks the products %s" % missing)
        self.log("  %s: %d products" % (os.path.basename(pdf), len(names)))
        # A right click on a cell opens the grid's menu: «Печать…», «Сохранить как…», «Копировать».
        xlsx = os.path.join(self.tmp, "ведомость из окна.xlsx")
        wid = self.x.wait_window(STATEMENT)
        wx, wy, _, _ = self.x.geometry(wid)
        self.x.xdotool("mousemove", wx + ST_GRID_CELL[0], wy + ST_GRID_CELL[1], "click", "3")
        self.x.wait_popup()
        self.x.key("Down", "Down", "Down", "Return")  # past «Карточка движения…» and «Печать…»
        self.save_as(xlsx)
        import openpyxl  # python3-openpyxl, as the tests have it
        sheet = openpyxl.load_workbook(xlsx).active
        # Its columns: «№ п/п», the name, «Цена», then the grid's quantities and values.
        rows = list(sheet.iter_rows(min_row=6, max_row=5 + len(names), values_only=True))
        got = [row[1] for row in rows]
        self.check(got == names, "the XLSX lists %s, expected %s" % (got, names))
        numbers = [row[0] for row in rows]
        self.check(numbers == [str(k) for k in range(1, len(names) + 1)], "the XLSX numbers its rows %s" % numbers)
        self.log("  %s: %d products" % (os.path.basename(xlsx), len(got)))
        self.no_box()
        self.close_window(STATEMENT, ST_CLOSE, MAIN)

    def looked_at(self, wid, name):
        """Saves the window's picture into the working folder and checks it
        shows something (not one colour all over)."""
        path = os.path.join(self.workdir, name)
        self.x.screenshot(path, wid)
        width, height, pixels = self.x.window_pixels(wid)
        colours = {pixels[i:i + 3] for i in range(0, len(pixels), 3 * 97)}
        self.check(len(colours) > 3, "the window in %s shows nothing" % name)
        self.log("  %s: %dx%d, %d colours sampled" % (name, width, height, len(colours)))

    def card_and_pending(self):
        """Enter on the statement's first row opens that product's movement
        card; Esc closes it. «Показать» → «Сдачи, не принятые полностью»
        lists what `sklad-cli pending` lists; Enter on its first row opens
        the receipt window on that delivery note."""
        self.open_window(STATEMENT, MAIN_STATEMENT)
        self.no_box()
        first = self.statement()[1][0]
        self.click(STATEMENT, ST_GRID_CELL)
        self.x.key("Return")
        card = self.x.wait_window("Карточка движения — " + first)
        self.no_box()
        self.looked_at(card, "movement_card.png")
        self.x.key("Escape")
        self.x.wait_gone("Карточка движения — " + first)
        self.expect_windows(MAIN, STATEMENT)
        self.close_window(STATEMENT, ST_CLOSE, MAIN)

        pending_rows = subprocess.run([self.cli, "pending", "--data", self.data], stdout=subprocess.PIPE,
                                      check=True, timeout=120).stdout.decode("utf-8")
        rows = list(csv.reader(io.StringIO(pending_rows)))
        self.check(len(rows) > 2 and rows[-1][0] == "Итого:", "sklad-cli pending printed %s" % rows[:3])
        main = self.x.wait_window(MAIN)
        self.x.xdotool("windowfocus", "--sync", main)
        self.x.key("alt+j")  # «П&оказать» (О on the Russian layout's J key)
        self.x.wait_popup()
        self.x.key("c")      # «&Сдачи, не принятые полностью»
        pending = self.x.wait_window(PENDING)
        self.no_box()
        self.looked_at(pending, "pending_handovers.png")
        self.log("  %d handovers still to accept, first %s" % (len(rows) - 2, rows[1][:3]))
        self.click(PENDING, PENDING_FIRST_ROW)
        self.x.key("Return")
        self.x.wait_window(RECEIPTS)
        self.no_box()
        self.expect_windows(MAIN, PENDING, RECEIPTS)
        self.close_window(RECEIPTS, REC_CLOSE, MAIN, PENDING)
        self.click(PENDING, PENDING_FIRST_ROW)
        self.x.key("Escape")
        self.x.wait_gone(PENDING)
        self.expect_windows(MAIN)

    def save_as(self, path):
        """Names the file in the save dialog; the file is there once it closes."""
        self.x.wait_window(SAVE_AS)
        self.x.key("ctrl+a")
        self.x.type(path)
        self.x.key("Return")
        self.x.wait_gone(SAVE_AS)
        deadline = time.monotonic() + WAIT
        while not os.path.exists(path):
            self.check(time.monotonic() < deadline, "%s was not saved" % path)
            time.sleep(0.05)

    def card_index(self):
        self.open_window(INDEX, MAIN_INDEX)
        self.expect_windows(MAIN, INDEX)
        card = self.rows[0]
        self.choose(INDEX, IX_STOREKEEPER, card["storekeeper"])
        # By number: the card is found, and Ctrl+Delete on it asks first; "Отмена" keeps it.
        self.click(INDEX, IX_TEXT)
        self.x.type(card["card"])
        self.x.key("Return")
        self.no_box()
        self.click(INDEX, IX_FIRST_ROW)
        self.x.key("ctrl+Delete")
        self.answer(QUESTION, key="Escape")
        self.no_box()
        self.check(len(self.balance_records()) == 2, "Отмена removed a card")
        # By name, in small letters.
        self.click(INDEX, IX_BY_NAME)
        self.click(INDEX, IX_TEXT)
        self.x.key("ctrl+a")
        self.x.type(card["product"]["NCHTO"][:15].lower())
        self.x.key("Return")
        self.no_box()
        # All cards of the storekeeper, in the balances list.
        self.open_window(BALANCES, IX_ALL_CARDS, INDEX)
        self.expect_windows(MAIN, INDEX, BALANCES)
        self.close_window(BALANCES, BAL_CLOSE, MAIN, INDEX)
        # Find it by name again and remove it.
        self.click(INDEX, IX_TEXT)
        self.x.key("Return")
        self.no_box()
        self.click(INDEX, IX_FIRST_ROW)
        self.x.key("ctrl+Delete")
        self.answer(QUESTION)
        self.no_box()
        left = self.balance_records()
        self.check([r["NKART"] for r in left] == [self.rows[1]["card"]],
                   "after removing card %s OSGP.DBF holds the cards %s" % (card["card"], [r["NKART"] for r in left]))
        self.close_window(INDEX, IX_CLOSE, MAIN)
        self.check_statement((None, 2))

    def balances_and_about(self):
        self.open_window(BALANCES, MAIN_BALANCES)
        self.no_box()
        self.expect_windows(MAIN, BALANCES)
        self.close_window(BALANCES, BAL_CLOSE)
        self.open_about()
        self.expect_windows(MAIN, ABOUT)
        self.close_window(ABOUT, ABOUT_OK, MAIN)

    def type_row(self, row, entry):
        """Card number, quantity and storekeeper typed into a row of the main grid."""
        # The card editor comes up when a card cell becomes current; cell
        # (0, 0) is current from the start, so the name cell goes first.
        self.click(MAIN, self.main_cell(1, row))
        self.click(MAIN, self.main_cell(0, row))
        self.x.type(entry["card"])
        self.click(MAIN, self.main_cell(4, row))
        self.x.type(entry["quantity"])
        self.x.key("Return")
        self.click(MAIN, self.main_cell(5, row))
        self.x.type(str(entry["storekeeper"]))
        time.sleep(0.2)

    def save_before_search(self):
        # The rows on screen were saved and are unchanged: the whole catalog
        # comes back without a question.
        self.click(MAIN, MAIN_ALL)
        self.no_box()
        cards = self.balance_records()
        with_card = {r["NCHTO"] for r in cards}
        rows = [i for i in range(8) if self.catalog[i]["NCHTO"] not in with_card][:2]
        self.check(len(rows) == 2, "the demo catalog does not suit the unsaved-rows step")
        typed = [
            {"card": "201", "quantity": "3", "storekeeper": 1, "product": self.catalog[rows[0]]},
            {"card": "202", "quantity": "4", "storekeeper": 4, "product": self.catalog[rows[1]]},
        ]
        for row, entry in zip(rows, typed):
            self.type_row(row, entry)
        self.no_box()
        self.check(len(self.balance_records()) == len(cards), "typing the rows changed OSGP.DBF")
        # Another search would throw the typed rows away: «Да» saves them first.
        self.click(MAIN, MAIN_SEARCH)
        self.x.key("ctrl+a")
        self.x.type(self.search)
        self.x.key("Return")
        self.answer()  # «Введённые остатки не сохранены. Сохранить их?», Enter is «Да»
        self.answer()  # one box for the save of both rows
        self.no_box()
        self.expect_windows(MAIN)
        want = [dict((k, r[k]) for k in ("NKART", "NCHTO", "OST", "NKL")) for r in cards]
        want += [{"NKART": e["card"], "NCHTO": e["product"]["NCHTO"], "OST": int(e["quantity"]),
                  "NKL": str(e["storekeeper"])} for e in typed]
        got = [dict((k, r[k]) for k in ("NKART", "NCHTO", "OST", "NKL")) for r in self.balance_records()]
        self.check(got == want, "after «Да» OSGP.DBF holds %s, expected %s" % (got, want))
        self.check_statement((None, 4))

    def balances_by_keyboard(self):
        """The whole catalog listed, the grid reached by Tab from the search
        box, and the ten rows in view typed with the keyboard alone: card
        number, Enter, Right to the quantity, Enter, Right to the storekeeper
        (a digit chooses), Down and Home to the next row. Ctrl+S saves, with
        one box; OSGP.DBF then holds every row as typed."""
        self.click(MAIN, MAIN_ALL)
        self.no_box()
        before = self.balance_records()
        self.click(MAIN, MAIN_SEARCH)
        self.x.key("Tab", "Tab", "ctrl+Home")
        typed = []
        for row in range(10):
            entry = {"card": str(301 + row), "quantity": str(11 + row), "storekeeper": 1 + row % 5,
                     "product": self.catalog[row]}
            typed.append(entry)
            self.x.type(entry["card"])
            self.x.key("Return", "Right", "Right", "Right", "Right")
            self.x.type(entry["quantity"])
            self.x.key("Return", "Right")
            self.x.type(str(entry["storekeeper"]))
            time.sleep(0.1)
            self.x.key("Down", "Home")
        self.no_box()
        self.x.key("ctrl+s")
        self.answer()  # «Сохранено карточек: 10 …»
        self.no_box()
        got = self.balance_records()
        names = {r["NCHTO"] for r in before}
        new = sum(1 for e in typed if e["product"]["NCHTO"][:50] not in names)
        self.check(len(got) == len(before) + new, "OSGP.DBF holds %d cards, expected %d"
                   % (len(got), len(before) + new))
        for e in typed:
            card = next((r for r in got if r["NCHTO"] == e["product"]["NCHTO"][:50]), None)
            self.check(card is not None, "no card of %s" % e["product"]["NCHTO"])
            self.check((card["NKART"], card["OST"], card["NKL"]) == (e["card"], int(e["quantity"]),
                                                                     str(e["storekeeper"])),
                       "the card of %s holds %s, typed %s" % (e["product"]["NCHTO"],
                                                             (card["NKART"], card["OST"], card["NKL"]),
                                                             (e["card"], e["quantity"], e["storekeeper"])))
        self.log("  %d rows typed by keyboard, %d new cards" % (len(typed), new))
        self.check_statement((None, 1))

    # ------------------------------------------------------------ closing

    def close(self):
        super().close()
        self.log_file.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    day = Day(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.getcwd())
    day.log("log: %s" % os.path.join(day.workdir, LOG_NAME))
    return run_reported(day, os.path.join(day.workdir, "storekeeper_day-failed.png"),
                        lambda: ' at step "%s"' % day.step_name)


if __name__ == "__main__":
    sys.exit(main())
