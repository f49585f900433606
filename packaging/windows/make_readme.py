#!/usr/bin/env python3
"""Writes the Windows zip's README.txt: plain text for Notepad.

A title with the version, then README.txt.in, which tells how to start the
program on Windows, with the README's sections on the menu, the keys, the
worked sessions, typing numbers and what the numbers mean put in at
@SECTIONS@. The Markdown becomes plain text: headings underlined, tables as
indented columns, paragraphs and lists wrapped, code as it is, and each
screen between two rules of 80 dashes without its frame, so that no line is
longer than 80 characters, a width Notepad shows without wrapping. Words
for a terminal become the console window's, sentences that hold for the
terminal edition alone are left out, and the text is ASCII. Lines end in
CR LF.

Usage: make_readme.py SOURCE_DIR VERSION OUTPUT
"""

import re
import sys
import textwrap

WIDTH = 80
SECTIONS = ["The menu", "Keys", "Worked sessions", "Typing numbers", "What the numbers on the screen mean"]
SCREEN_RULE = "-" * WIDTH

# Paragraphs that hold only where there are signals and job control.
LEFT_OUT = [re.compile(r"^Ctrl-C \(or SIGINT")]

# Terminal words for the console window's, and sentences or clauses only a
# terminal's user needs, taken out. Applied to each paragraph as one line.
WINDOWS_WORDS = [
    (re.compile(r"stays on the terminal"), "stays in the console window"),
    (re.compile(r"; a terminal tells the keypad's keys from the main keyboard's[^)]*"), ""),
    (re.compile(r", as terminals do\."), "."),
    (re.compile(r" ?The cases every edition's keys are checked against.*?\.cpp\"?\."), ""),
    (re.compile(r"the frame is the 80 by 25 screen"), "between two rules of dashes is the 80 by 25 screen"),
    (re.compile(r"\(é, ā, ф\)"), "(an accented or a Cyrillic letter)"),
    (re.compile(r" In a terminal that is its default foreground.*?at most 250 ms\."), ""),
    (re.compile(r"Where nothing is told \(the Linux console[^)]*\), and where the colour"), "Where the colour"),
]

# Characters beyond ASCII that the README may use, as Notepad's oldest
# versions would show them right.
ASCII_FOR = {"\u2014": "--", "\u2013": "-", "\u2019": "'", "\u201c": '"', "\u201d": '"', "\u00d7": "x"}


def sections_of(readme):
    """The wanted "## " sections, in the README's order, as lists of lines."""
    taken, taking = [], False
    for line in readme.splitlines():
        if line.startswith("## "):
            taking = line[3:] in SECTIONS
        if taking:
            taken.append(line)
    return taken


def blocks_of(lines):
    """Blank-line separated blocks, a code block's lines kept together."""
    block = []
    for line in lines:
        if line.strip() == "":
            if block:
                yield block
            block = []
        else:
            block.append(line)
    if block:
        yield block


def inline(text):
    text = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", text)
    text = text.replace("**", "")
    return text.replace("`", '"')


def windows_words(text):
    for pattern, replacement in WINDOWS_WORDS:
        text = pattern.sub(replacement, text)
    return text


def wrap(text, first="", rest=""):
    return textwrap.wrap(text, WIDTH - 2, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def heading(line):
    level = len(line) - len(line.lstrip("#"))
    title = inline(line[level:].strip())
    return [title, "-" * len(title)] if level == 2 else [title]


def code(block):
    out = []
    for line in block:
        line = line[4:]
        if re.fullmatch(r"\+-+\+", line):
            out.append(SCREEN_RULE)
        elif line.startswith("|") and line.endswith("|"):
            out.append(line[1:-1].rstrip())
        else:
            out.append(line.rstrip())
    return out


def cells(row):
    return [inline(cell.strip()) for cell in row.strip().strip("|").split("|")]


def table(block):
    header, rows = cells(block[0]), [cells(row) for row in block[2:]]
    out = []
    if len(header) == 2:
        key_width = min(max(len(row[0]) for row in rows) + 4, 20)
        for key, what in rows:
            what = windows_words(what)
            first = "  " + key.ljust(key_width - 2)
            if len(first) > key_width:
                out.append(first.rstrip())
                first = " " * key_width
            out += wrap(what, first, " " * key_width)
        return out
    for row in rows:
        out += wrap(windows_words(row[0]), "  ", "  ")
        for name, value in zip(header[1:], row[1:]):
            out += wrap(f"{name}: {windows_words(value)}", "      ", "        ")
    return out


def list_items(block):
    items, out = [], []
    for line in block:
        if line.startswith("- "):
            items.append(line[2:].strip())
        else:
            items[-1] += " " + line.strip()
    for item in items:
        out += wrap(windows_words(inline(item)), "- ", "  ")
    return out


def plain_text(lines):
    out = []
    for block in blocks_of(lines):
        if any(pattern.search(block[0]) for pattern in LEFT_OUT):
            continue
        if block[0].startswith("#"):
            out += heading(block[0])
        elif block[0].startswith("    "):
            out += code(block)
        elif block[0].startswith("|"):
            out += table(block)
        elif block[0].startswith("- "):
            out += list_items(block)
        else:
            out += wrap(windows_words(inline(" ".join(line.strip() for line in block))))
        out.append("")
    return out


def as_ascii(text):
    for character, replacement in ASCII_FOR.items():
        text = text.replace(character, replacement)
    return text


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_readme.py SOURCE_DIR VERSION OUTPUT")
    source_dir, version, output = sys.argv[1:]
    with open(f"{source_dir}/README.md", encoding="utf-8") as file:
        readme = file.read()
    with open(f"{source_dir}/packaging/windows/README.txt.in", encoding="utf-8") as file:
        template = file.read().splitlines()
    title = f"progresija {version} for Windows"
    lines = [title, "=" * len(title), ""]
    for line in template:
        lines += plain_text(sections_of(readme)) if line == "@SECTIONS@" else [line]
    text = as_ascii("\r\n".join(lines) + "\r\n")
    long_lines = [line for line in text.split("\r\n") if len(line) > WIDTH]
    if long_lines:
        sys.exit(f"make_readme: lines longer than {WIDTH} characters: {long_lines}")
    if not text.isascii():
        sys.exit("make_readme: characters beyond ASCII: "
                 + "".join(sorted({c for c in text if not c.isascii()})))
    with open(output, "w", encoding="ascii", newline="") as file:
        file.write(text)


if __name__ == "__main__":
    main()
