#!/usr/bin/env python3
"""Builds the two UI font subsets that the program carries.

    gen_ui_fonts.py PYFTSUBSET OUT_DIR SANS_TTC SERIF_TTC COPYRIGHT TABLE.toml...

The character list is every character of the translation tables plus a fixed set (printable
ASCII without "^", and what the program writes itself: the single guillemets, the ellipsis, the
middle dot and the four arrows). Both
subsets must hold every character of the list: a character missing from a font fails the
build. Writes OUT_DIR/ui_sans.otf, OUT_DIR/serif.otf, OUT_DIR/ui_font_chars.txt and
OUT_DIR/LICENSE-ui-fonts.txt (the fonts' copyright line and licence, taken from the font
package's copyright file).
"""
import os
import subprocess
import sys
import tomllib

FIXED = {chr(c) for c in range(0x20, 0x7E) if c != 0x5E} | {"\u2039", "\u203A", "\u2026", "\u00B7", "\u2190", "\u2191", "\u2192", "\u2193"}


def table_chars(path):
    with open(path, "rb") as f:
        doc = tomllib.load(f)
    out = set()

    def walk(v):
        if isinstance(v, str):
            out.update(c for c in v if ord(c) >= 0x20)
        elif isinstance(v, dict):
            for x in v.values():
                walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)

    walk(doc)
    return out


def licence_text(copyright_file):
    """The copyright line of the fonts and the SIL licence paragraph of a Debian copyright file."""
    with open(copyright_file, encoding="utf-8") as f:
        lines = f.read().splitlines()
    holder = next((l.split(":", 1)[1].strip() for l in lines if l.startswith("Copyright:")), None)
    # The stand-alone licence paragraph: its first line is followed by the indented text.
    start = next((i for i, l in enumerate(lines[:-1]) if l.startswith("License: SIL") and lines[i + 1].startswith(" ")), None)
    if holder is None or start is None:
        sys.exit(f"UI fonts: no copyright line or SIL licence in {copyright_file}")
    body = []
    for l in lines[start + 1:]:
        if not l.startswith(" "):
            break
        body.append("" if l.strip() == "." else l[1:])
    return (
        "The UI fonts built into yvex are subsets of Noto Sans CJK JP Regular and Noto Serif CJK JP Bold.\n"
        f"Copyright {holder}.\n\n" + "\n".join(body) + "\n"
    )


def subset(pyftsubset, font, chars_file, out, label):
    if not os.path.isfile(font):
        sys.exit(f"UI fonts: {font} is missing (install fonts-noto-cjk)")
    cmd = [
        pyftsubset, font, "--font-number=0", f"--unicodes-file={chars_file}", f"--output-file={out}",
        "--layout-features=", "--name-IDs=*", "--drop-tables+=VORG,vhea,vmtx", "--no-ignore-missing-unicodes",
    ]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        missing = [l for l in r.stderr.splitlines() if "MissingUnicodes" in l]
        why = missing[-1].split(":", 1)[-1].strip() if missing else r.stderr.strip()[-2000:]
        sys.exit(f"UI fonts: the {label} font lacks characters of the UI tables: {why}")
    with open(out, "rb") as f:
        if f.read(4) != b"OTTO":
            sys.exit(f"UI fonts: {out} is not an OpenType font with CFF outlines")


def main(argv):
    if len(argv) < 7:
        sys.exit(__doc__)
    pyftsubset, out_dir, sans, serif, copyright_file = argv[1:6]
    chars = set(FIXED)
    for table in argv[6:]:
        chars |= table_chars(table)
    os.makedirs(out_dir, exist_ok=True)
    chars_file = os.path.join(out_dir, "ui_font_chars.txt")
    with open(chars_file, "w", encoding="ascii") as f:
        f.write("".join(f"U+{ord(c):04X}\n" for c in sorted(chars)))
    subset(pyftsubset, sans, chars_file, os.path.join(out_dir, "ui_sans.otf"), "sans")
    subset(pyftsubset, serif, chars_file, os.path.join(out_dir, "serif.otf"), "serif")
    with open(os.path.join(out_dir, "LICENSE-ui-fonts.txt"), "w", encoding="utf-8") as f:
        f.write(licence_text(copyright_file))


if __name__ == "__main__":
    main(sys.argv)
