"""What the python checks share: the tool's CSV read back as rows, and the
numbers of a dBASE field as exact decimals."""
import csv
import io
import os
import subprocess
from decimal import Decimal

# The storekeeper's locale, as the tool runs for him.
ENV = dict(os.environ, LANG='ru_RU.UTF-8')


def cli_rows(cli, *args):
    """The rows of the CSV that `cli ARGS` prints; a failed run ends the check."""
    done = subprocess.run([cli, *args], capture_output=True, env=ENV)
    if done.returncode != 0:
        raise SystemExit('sklad-cli %s failed: %s' % (' '.join(args), done.stderr.decode()))
    return list(csv.reader(io.StringIO(done.stdout.decode('utf-8'))))


def dec(value):
    """A number read by dbfread as the decimal it spells; a blank one as 0."""
    return Decimal(repr(float(value))) if value is not None else Decimal(0)
