"""The movement card against the statement and an independent computation.

On random data folders (names in several letter cases, names longer than 50
characters cut in the program's own tables, zero and kopeck prices,
fractional issue quantities, several storekeepers) every product's card,
full and per storekeeper, must give the statement row's figures to the
kopeck, name the record the price rule picks, and list the records that
an independent walk of the tables with dbfread finds.

Usage: card_check.py SKLAD_CLI
"""
import datetime
import os
import random
import sys
import tempfile
from decimal import Decimal, ROUND_HALF_UP

from dbfread import DBF

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbfwrite  # noqa: E402
from cli_rows import cli_rows, dec  # noqa: E402

CLI = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def number(text):
    return Decimal(text.replace(',', '.')) if text != '' else None


def kopecks(value):
    return value.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)


def key(name):
    return name[:50].rstrip(' ').lower()


def random_folder(folder, rng):
    words = ['Болт', 'Гайка', 'Шайба', 'Втулка', 'Вал', 'Корпус', 'Pin', 'Крышка']
    bases = []
    for i in range(14):
        base = '%s М%d исп.%d' % (rng.choice(words), rng.randint(3, 30), i)
        if i % 4 == 0:
            base = (base + ' ' + 'длинное наименование изделия' * 3)[:50] + ' хвост %d' % i
        bases.append(base)

    def variant(name, cut=False):
        choice = rng.random()
        if choice < 0.3:
            name = name.upper()
        elif choice < 0.5:
            name = name.lower()
        return name[:50] if cut else name

    prices = [Decimal('0'), Decimal('0.01'), Decimal('12.5'), Decimal('0.05'), Decimal('7387.52'),
              Decimal('3.33'), Decimal('1000.99')]
    day = datetime.date(2026, 3, 1)
    ras = []
    for _ in range(70):
        ras.append((variant(rng.choice(bases)), float(rng.choice(['1', '0.125', '2.5', '1.005', '10', '0.333'])),
                    float(rng.choice(prices)), day + datetime.timedelta(days=rng.randint(0, 20)),
                    'Д%03d' % rng.randint(1, 999)))
    ara = []
    for _ in range(40):
        ara.append((rng.randint(1, 30), variant(rng.choice(bases[:11])), float(rng.randint(1, 40)),
                    float(rng.choice(prices)), rng.choice(['01', '02', '03'])))
    osgp = []
    for i in range(20):
        osgp.append(('%d' % (i + 1), day, '', variant(rng.choice(bases[2:]), cut=True), float(rng.choice(prices)),
                     0.0, str(rng.randint(1, 3)), '72', '', '', float(rng.randint(0, 99)), ''))
    prin = []
    for _ in range(40):
        handover = rng.choice(ara)
        prin.append((rng.randint(1, 3), str(handover[0]), variant(handover[1], cut=True),
                     day + datetime.timedelta(days=rng.randint(0, 9)), handover[2], float(rng.randint(0, 5)),
                     handover[4]))
    dbfwrite.write(os.path.join(folder, 'RAS.dbf'), dbfwrite.RAS, ras)
    dbfwrite.write(os.path.join(folder, 'ARA.DBF'), dbfwrite.ARA, ara)
    dbfwrite.write(os.path.join(folder, 'OSGP.DBF'), dbfwrite.OSGP, osgp)
    dbfwrite.write(os.path.join(folder, 'Prin.dbf'), dbfwrite.PRIN, prin)
    dbfwrite.write(os.path.join(folder, 'KACZCH.DBF'), [('CHTO', 'C', 18, 0), ('NCHTO', 'C', 60, 0)],
                   [('1', b) for b in bases])


def expected(folder, product_key, storekeeper):
    """The row of `product_key` computed from the tables read with dbfread."""
    def records(name):
        return list(DBF(os.path.join(folder, name), encoding='cp1251', char_decode_errors='strict'))
    ras = [(i + 1, r) for i, r in enumerate(records('RAS.dbf')) if key(r['NCHTO']) == product_key]
    ara = [(i + 1, r) for i, r in enumerate(records('ARA.DBF')) if key(r['NCHTO']) == product_key]
    osgp = [(i + 1, r) for i, r in enumerate(records('OSGP.DBF'))
            if key(r['NCHTO']) == product_key and (storekeeper is None or r['NKL'] == str(storekeeper))]
    prin = [(i + 1, r) for i, r in enumerate(records('Prin.dbf'))
            if key(r['NCHTO']) == product_key and (storekeeper is None or r['NKL'] == storekeeper)]
    price, source = Decimal(0), ''
    for _, r in osgp:
        if dec(r['OCN']) != 0:
            price, source = dec(r['OCN']), 'карточка № %s' % r['NKART']
            break
    else:
        for _, r in ara:
            if dec(r['OCN']) != 0:
                price, source = dec(r['OCN']), 'сдача, накладная %d' % r['NAKL']
                break
        else:
            for i, r in ras:
                if dec(r['OCN']) != 0:
                    price, source = dec(r['OCN']), 'расход, запись %d файла RAS.dbf' % i
                    break
    opening = dec(osgp[0][1]['OST']) if osgp else (Decimal(0) if storekeeper is None else None)
    received = sum((dec(r['NKOL']) for _, r in prin), Decimal(0))
    if storekeeper is not None and received == 0:
        received = None
    issued = sum((dec(r['KOL']) for _, r in ras), Decimal(0))
    values = [kopecks(q * price) if q is not None else Decimal(0) for q in (opening, received, issued)]
    closing = (opening or 0) + (received or 0) - issued
    return {
        'price': price, 'source': source, 'opening': opening, 'received': received, 'issued': issued,
        'closing': closing, 'values': values + [values[0] + values[1] - values[2]],
        'issue_records': [i for i, _ in ras], 'handover_records': [i for i, _ in ara],
        'receipt_records': [i for i, _ in sorted(prin, key=lambda p: (p[1]['DOST'], p[0]))],
    }


def check_folder(folder, storekeeper):
    args = ['--data', folder] + (['--storekeeper', str(storekeeper)] if storekeeper else [])
    statement = cli_rows(CLI, 'statement', *args)
    header = statement[0]
    for row in statement[1:-1]:
        name = row[0]
        what = '%s, кладовщик %s' % (name, storekeeper)
        card = cli_rows(CLI, 'card', name, *args)
        sections = {}
        for line in card[1:]:
            sections.setdefault(line[0], []).append(line)
        price_line = sections['Цена'][0]
        opening = sections['Остаток начальный'][0]
        receipts = sections['Итого приход'][0]
        issues = sections['Итого расход'][0]
        closing = sections['Остаток выходной'][0]
        # The card's sums are the statement row's cells.
        got = [opening[8], opening[10], receipts[8], receipts[10], issues[8], issues[10], closing[8], closing[10]]
        for column, (cell, card_cell) in enumerate(zip(row[1:], got), start=1):
            check(number(cell) == number(card_cell),
                  '%s: «%s» в ведомости %s, в карточке %s' % (what, header[column], cell, card_cell))
        # And both are those of an independent walk.
        exp = expected(folder, key(name), storekeeper)
        check(number(price_line[9]) == exp['price'], '%s: цена %s, ожидалась %s' % (what, price_line[9], exp['price']))
        check(price_line[3] == (exp['source'] or 'нет цены'),
              '%s: источник цены «%s», ожидался «%s»' % (what, price_line[3], exp['source']))
        empty = lambda quantity, value: None if quantity is None else value
        wanted = [exp['opening'], empty(exp['opening'], exp['values'][0]), exp['received'],
                  empty(exp['received'], exp['values'][1]), exp['issued'],
                  exp['values'][2], exp['closing'], exp['values'][3]]
        for column, (cell, value) in enumerate(zip(row[1:], wanted), start=1):
            if value is None:
                check(cell == '', '%s: «%s» должна быть пустой, в ведомости %s' % (what, header[column], cell))
            else:
                check(number(cell) == value, '%s: «%s» = %s, ожидалось %s' % (what, header[column], cell, value))
        records = lambda section: [int(line[1]) for line in sections.get(section, [])]
        check(records('Расход') == exp['issue_records'], '%s: записи расхода %s' % (what, records('Расход')))
        check(records('Сдача') == exp['handover_records'], '%s: записи сдачи %s' % (what, records('Сдача')))
        check(records('Приход') == exp['receipt_records'], '%s: записи прихода %s' % (what, records('Приход')))
        check(card[0][11:] == ['DATR', 'NDOK'], '%s: столбцы расхода %s' % (what, card[0][11:]))


def main():
    for seed in range(3):
        rng = random.Random(seed)
        with tempfile.TemporaryDirectory() as folder:
            random_folder(folder, rng)
            for storekeeper in (None, 1, 2, 3):
                check_folder(folder, storekeeper)
    for f in failures[:40]:
        print(f)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
