#!/usr/bin/python3
"""Puts the metric twins of Arial, Courier New and Times New Roman into a Wine prefix's font folder
under Windows' names, renamed inside their files, as a Windows PC has those fonts.

   windows_faces.py TWINS_FOLDER FONTS_FOLDER

A face asked for by its twin's own name is then not found: what the tool draws in, it must bring.
"""
import pathlib
import sys

from fontTools.ttLib import TTFont

# Twin family: (Windows' family, its file names' stem, and the stems' endings for each style).
FAMILIES = {
    "Sans": ("Arial", "arial"),
    "Mono": ("Courier New", "cour"),
    "Serif": ("Times New Roman", "times"),
}
STYLES = {"Regular": "", "Bold": "bd", "Italic": "i", "BoldItalic": "bi"}
# Family, unique ID, full name, PostScript name, typographic family: every name a program matches.
RENAMED = (1, 3, 4, 6, 16)


def rename(source: pathlib.Path, target: pathlib.Path, family: str) -> None:
    font = TTFont(source)
    names = font["name"]
    style = names.getDebugName(2) or "Regular"
    full = family if style == "Regular" else f"{family} {style}"
    postscript = family.replace(" ", "") + ("" if style == "Regular" else "-" + style.replace(" ", ""))
    for record in names.names:
        if record.nameID in (1, 16):
            record.string = family
        elif record.nameID in (3, 4):
            record.string = full
        elif record.nameID == 6:
            record.string = postscript
    font.save(target)
    left = [r.nameID for r in TTFont(target)["name"].names if r.nameID in RENAMED and "Liberation" in r.toUnicode()]
    if left:
        sys.exit(f"windows_faces.py: {target.name} still names its twin in name IDs {left}")


def main() -> None:
    twins, fonts = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    count = 0
    for twin, (family, stem) in FAMILIES.items():
        for style, ending in STYLES.items():
            source = twins / f"Liberation{twin}-{style}.ttf"
            if source.exists():
                rename(source, fonts / f"{stem}{ending}.ttf", family)
                count += 1
    if count == 0:
        sys.exit(f"windows_faces.py: no metric twins in {twins}")


if __name__ == "__main__":
    main()
