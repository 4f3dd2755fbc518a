#!/usr/bin/python3
"""What the package installs for the desktop, checked on an install tree.

Usage: check_install.py BUILD_DIR

Installs the build into a temporary folder (as the package lays it out, under
/usr) and checks, with the desktop's own validators:
- the icon: the SVG in hicolor/scalable and a PNG at 16, 32, 48, 64, 128 and
  256 pixels in hicolor/NxN/apps, each of its stated size;
- the AppStream metadata: valid for `appstreamcli validate --no-net`, naming
  the desktop entry, Russian and English summaries, a screenshot and the
  release of the changelog's newest entry;
- the desktop entry: valid for `desktop-file-validate`, its icon the
  installed one, and no MimeType claiming folders (a desktop without another
  folder handler would make the program open every folder).
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SIZES = (16, 32, 48, 64, 128, 256)
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        fail("%s is no PNG" % path)
    return struct.unpack(">II", head[16:24])


def main(build):
    root = tempfile.mkdtemp(prefix="sklad-install-")
    try:
        env = dict(os.environ, DESTDIR=root)
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        share = os.path.join(root, "usr", "share")

        icons = os.path.join(share, "icons", "hicolor")
        if not os.path.isfile(os.path.join(icons, "scalable", "apps", "sklad.svg")):
            fail("no scalable icon")
        for size in SIZES:
            png = os.path.join(icons, "%dx%d" % (size, size), "apps", "sklad.png")
            if not os.path.isfile(png):
                fail("no %dx%d icon" % (size, size))
            if png_size(png) != (size, size):
                fail("the %dx%d icon is %dx%d" % ((size, size) + png_size(png)))
        print("icons: scalable and %s" % ", ".join(str(s) for s in SIZES))

        desktop = os.path.join(share, "applications", "sklad.desktop")
        result = subprocess.run(["desktop-file-validate", desktop], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0 or result.stdout.strip():
            fail("desktop-file-validate: %s" % result.stdout.decode())
        entry = open(desktop, encoding="utf-8").read()
        if re.search(r"^MimeType=.*inode/directory", entry, re.M):
            fail("the desktop entry claims folders (MimeType=inode/directory)")
        if not re.search(r"^Icon=sklad$", entry, re.M):
            fail("the desktop entry's icon is not the installed one")
        print("desktop entry: valid, no folder MimeType")

        metainfo_dir = os.path.join(share, "metainfo")
        names = os.listdir(metainfo_dir) if os.path.isdir(metainfo_dir) else []
        if names != ["org.example.sklad.metainfo.xml"]:
            fail("metainfo files: %s" % names)
        metainfo = os.path.join(metainfo_dir, names[0])
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            fail("appstreamcli validate: %s" % result.stdout.decode())
        component = ET.parse(metainfo).getroot()
        if component.findtext("launchable") != "sklad.desktop":
            fail("the metadata does not name the desktop entry")
        summaries = {s.get(XML_LANG, "en"): s.text for s in component.findall("summary")}
        if set(summaries) != {"en", "ru"}:
            fail("summaries: %s" % summaries)
        for p in component.find("description").findall("p"):
            if not p.text or not p.text.strip():
                fail("an empty paragraph in the description")
        if not {p.get(XML_LANG, "en") for p in component.find("description").findall("p")} >= {"en", "ru"}:
            fail("the description is not in both languages")
        if not component.findall("screenshots/screenshot/image"):
            fail("no screenshot")
        source = os.environ["SKLAD_SOURCE_DIR"]
        with open(os.path.join(source, "packaging", "changelog"), encoding="utf-8") as f:
            log = f.read()
        version = re.match(r"sklad \(([^)]+)\)", log).group(1)
        day, month, year = re.search(r"^ -- .*?, (\d+) (\w\w\w) (\d{4}) ", log, re.M).groups()
        months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
        date = "%s-%02d-%02d" % (year, months.index(month) + 1, int(day))
        release = component.find("releases/release")
        if (release.get("version"), release.get("date")) != (version, date):
            fail("release %s of %s, the changelog's newest is %s of %s"
                 % (release.get("version"), release.get("date"), version, date))
        print("metainfo: valid, release %s of %s" % (version, date))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("OK")


if __name__ == "__main__":
    main(sys.argv[1])
