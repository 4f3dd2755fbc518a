"""The handovers still to accept against an independent computation.

A random data folder where some delivery notes are fully, some partly and
some not accepted (receipts in other letter cases and under other notes
too): what remains of each handover is computed from ARA.DBF and Prin.dbf
read with dbfread, and `sklad-cli pending` must list exactly those above 0,
by shop, with the shops' sums and the total.

Usage: pending_check.py SKLAD_CLI
"""
import datetime
import os
import random
import sys
import tempfile
from decimal import Decimal

from dbfread import DBF

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbfwrite  # noqa: E402
from cli_rows import cli_rows, dec  # noqa: E402

CLI = sys.argv[1]


def write_folder(folder, rng):
    names = ['Болт М%d' % i for i in range(8)] + ['Корпус ' + 'очень длинного изделия ' * 3 + str(i) for i in range(3)]
    ara = []
    for i in range(60):
        ara.append((rng.randint(1, 12), rng.choice(names), float(rng.choice([1, 5, 12, 40, 2.5])), 10.0,
                    rng.choice(['01', '02', '16'])))
    prin = []
    day = datetime.date(2026, 2, 1)
    for nakl, name, kol, _, ci in ara:
        kind = rng.random()
        if kind < 0.3:
            continue  # not accepted
        accepted = int(kol) if kind < 0.6 else rng.randint(0, max(0, int(kol) - 1))
        parts = [accepted] if rng.random() < 0.5 else [accepted // 2, accepted - accepted // 2]
        for part in parts:
            prin.append((rng.randint(1, 3), str(nakl), name[:50], day + datetime.timedelta(days=rng.randint(0, 30)),
                         kol, float(part), ci))
    # A shop whose every handover is accepted in full: it has no rows and no
    # sums row.
    for nakl in (21, 22):
        ara.append((nakl, names[3], 4.0, 10.0, '03'))
        prin.append((1, str(nakl), names[3], day, 4.0, 4.0, '03'))
    # Receipts that belong to no handover of the list: another letter case,
    # a note that is no number, another note.
    prin.append((1, '3', names[0].upper(), day, 1.0, 1.0, '01'))
    prin.append((1, 'Н-1', names[1], day, 1.0, 1.0, '01'))
    prin.append((1, '999', names[2], day, 1.0, 1.0, '01'))
    dbfwrite.write(os.path.join(folder, 'ARA.DBF'), dbfwrite.ARA, ara)
    dbfwrite.write(os.path.join(folder, 'Prin.dbf'), dbfwrite.PRIN, prin)
    dbfwrite.write(os.path.join(folder, 'RAS.dbf'), dbfwrite.RAS, [])


def expected(folder, shop=None):
    ara = list(DBF(os.path.join(folder, 'ARA.DBF'), encoding='cp1251'))
    prin = list(DBF(os.path.join(folder, 'Prin.dbf'), encoding='cp1251'))
    rows = []
    for r in ara:
        stored = r['NCHTO'][:50].rstrip(' ')
        mine = [p for p in prin if p['NCHTO'] == stored and p['NAKL'].strip().isdigit()
                and int(p['NAKL']) == r['NAKL']]
        accepted = sum(int(p['NKOL']) for p in mine)
        remaining = dec(r['KOL']) - accepted
        if remaining > 0 and (shop is None or r['CI'] == shop):
            last = max((p['DOST'] for p in mine), default=None)
            rows.append([r['CI'], str(r['NAKL']), r['NCHTO'], dec(r['KOL']), Decimal(accepted), remaining,
                         last.strftime('%d.%m.%Y') if last else ''])
    rows.sort(key=lambda row: row[0])
    return rows


def listed(table):
    rows, sums = [], []
    for row in table[1:]:
        numbers = [Decimal(c.replace(',', '.')) for c in row[3:6]]
        if row[0].startswith('Итого'):
            sums.append([row[0]] + numbers)
        else:
            rows.append(row[:3] + numbers + [row[6]])
    return rows, sums


def main():
    failures = 0
    for seed in range(3):
        with tempfile.TemporaryDirectory() as folder:
            write_folder(folder, random.Random(seed))
            for shop in (None, '02'):
                rows, sums = listed(cli_rows(CLI, 'pending', '--data', folder, *(['--shop', shop] if shop else [])))
                want = expected(folder, shop)
                if rows != want:
                    failures += 1
                    print('seed %d, цех %s: список\n%s\nожидался\n%s' % (seed, shop, rows, want))
                shops = sorted({r[0] for r in want})
                want_sums = []
                for s in shops:
                    mine = [r for r in want if r[0] == s]
                    want_sums.append(['Итого по цеху %s:' % s] + [sum(r[i] for r in mine) for i in (3, 4, 5)])
                want_sums.append(['Итого:'] + [sum(r[i] for r in want) for i in (3, 4, 5)])
                if sums != want_sums:
                    failures += 1
                    print('seed %d, цех %s: итоги %s, ожидались %s' % (seed, shop, sums, want_sums))
    print('%d failures' % failures)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
