"""A small dBASE III writer for the tests' random data folders (code page 1251).

Deliberately not the program's own writer: the tables the checks read are
made here and read back with dbfread.
"""
import datetime
import struct


def write(path, fields, records):
    """fields: [(name, type, length, decimals)], records: [dict or tuple]."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    today = datetime.date.today()
    out = bytearray()
    out += struct.pack('<BBBBIHH', 0x03, today.year - 1900, today.month, today.day, len(records),
                       header_length, record_length)
    out += bytes(17) + bytes([0xC9]) + bytes(2)
    for name, ftype, length, decimals in fields:
        out += name.encode('ascii').ljust(11, b'\0') + ftype.encode('ascii') + bytes(4)
        out += bytes([length, decimals]) + bytes(14)
    out += b'\r'
    for record in records:
        out += b' '
        values = record if isinstance(record, (list, tuple)) else [record.get(f[0]) for f in fields]
        for (name, ftype, length, decimals), value in zip(fields, values):
            out += cell(ftype, length, decimals, value)
    out += b'\x1a'
    with open(path, 'wb') as f:
        f.write(out)


def cell(ftype, length, decimals, value):
    if value is None:
        return b' ' * length
    if ftype == 'C':
        data = str(value).encode('cp1251')[:length]
        return data.ljust(length, b' ')
    if ftype == 'D':
        return value.strftime('%Y%m%d').encode('ascii')
    if ftype == 'N':
        text = ('%.*f' % (decimals, value)) if not isinstance(value, str) else value
        data = text.encode('ascii')
        assert len(data) <= length, (text, length)
        return data.rjust(length, b' ')
    raise ValueError(ftype)


RAS = [('NCHTO', 'C', 60, 0), ('KOL', 'N', 12, 3), ('OCN', 'N', 12, 2), ('DATR', 'D', 8, 0), ('NDOK', 'C', 6, 0)]
ARA = [('NAKL', 'N', 6, 0), ('NCHTO', 'C', 60, 0), ('KOL', 'N', 10, 3), ('OCN', 'N', 12, 2), ('CI', 'C', 2, 0)]
OSGP = [('NKART', 'C', 4, 0), ('DOST', 'D', 8, 0), ('CHTO', 'C', 18, 0), ('NCHTO', 'C', 50, 0),
        ('OCN', 'N', 12, 2), ('VES', 'N', 10, 3), ('NKL', 'C', 1, 0), ('NSKL', 'C', 2, 0), ('EI', 'C', 2, 0),
        ('CI', 'C', 2, 0), ('OST', 'N', 5, 0), ('KZK', 'C', 6, 0)]
PRIN = [('NKL', 'N', 2, 0), ('NAKL', 'C', 10, 0), ('NCHTO', 'C', 50, 0), ('DOST', 'D', 8, 0), ('KOL', 'N', 10, 0),
        ('NKOL', 'N', 10, 0), ('CI', 'C', 2, 0)]
