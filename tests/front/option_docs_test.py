#!/usr/bin/env python3
"""A program's documents against its option table, as its --help lays the table out
(front/OptionTable): every option with a value is documented, and every range and default
that a document states is the table's.

    option_docs_test.py --program PATH [--manual FILE] [--settings FILE]
                        [--markdown FILE[#HEADING]]...

--manual     a manual page: each option in the synopsis and with an entry under OPTIONS
             that states its range and its default ("default D" or "default is D")
--settings   an xscreensaver settings file: each option it passes is one of the program's,
             its values inside the range, a slider's default the table's
--markdown   a Markdown page, or the section under HEADING: each option with a value is
             named; a table row of an option gives the table's default in its last cell, and
             a "default X" said after an option's name is the table's
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared.usage import Parser  # noqa: E402

# "  --geometry WxH    size of that window, each side 1 to 32767 (default 1280x720)": names,
# then the help from the column on; a further line of the help is indented past the names.
OPTION_LINE = re.compile(r"^  (-{1,2}[a-z][\w-]*)(?: ([A-Za-z]+))?(?:, -{1,2}[\w-]+)?  ?\s*(.*)$")
RANGE = re.compile(r"(\d+) to (\d+)")
DEFAULT = re.compile(r"\(default ([^):]+)\)")


class Option:
    def __init__(self, name, value, help_text):
        self.name = name.lstrip("-")
        self.value = value
        self.help = help_text
        found = RANGE.search(help_text)
        self.range = (int(found.group(1)), int(found.group(2))) if found else None
        found = DEFAULT.search(help_text)
        self.default = found.group(1) if found else None

    def __repr__(self):
        return f"--{self.name}"


def read_usage(program):
    """The options of the program's usage, by name."""
    done = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, LC_ALL="C"))
    if done.returncode != 0:
        sys.exit(f"{program} --help: status {done.returncode}: {done.stderr.strip()}")
    options = {}
    last = None
    for line in done.stdout.splitlines():
        found = OPTION_LINE.match(line)
        if found:
            last = Option(found.group(1), found.group(2), found.group(3))
            options[last.name] = last
        elif last is not None and line.startswith("     ") and line.strip():
            last = Option("--" + last.name, last.value, last.help + " " + line.strip())
            options[last.name] = last
        else:
            last = None
    if not options:
        sys.exit(f"{program} --help: no option lines found")
    return options


def troff_text(text):
    text = re.sub(r"\\f[BIRP]", "", text)
    text = text.replace("\\-", "-").replace("\\(em", "-").replace("\\ ", " ")
    return text


def check_manual(path, options):
    problems = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    sections = {}
    current = None
    for line in lines:
        if line.startswith(".SH "):
            current = line[4:].strip().strip('"')
            sections[current] = []
        elif current is not None:
            sections[current].append(line)
    synopsis = troff_text(" ".join(sections.get("SYNOPSIS", [])))
    # The entries under OPTIONS: the tag after each .TP, and the lines up to the next.
    entries = []
    body = sections.get("OPTIONS", [])
    for i, line in enumerate(body):
        if line.startswith(".TP"):
            tag = troff_text(body[i + 1]) if i + 1 < len(body) else ""
            text = []
            for more in body[i + 2:]:
                if more.startswith(".TP"):
                    break
                text.append(troff_text(more))
            entries.append((tag, " ".join(text)))
    for option in options.values():
        word = re.compile(r"(?<![\w-])--?" + re.escape(option.name) + r"(?![\w-])")
        if not word.search(synopsis):
            problems.append(f"{path}: --{option.name} is not in the synopsis")
        entry = next((text for tag, text in entries if word.search(tag)), None)
        if entry is None:
            problems.append(f"{path}: --{option.name} has no entry under OPTIONS")
            continue
        if option.range and f"{option.range[0]} to {option.range[1]}" not in entry:
            problems.append(f"{path}: --{option.name}'s entry does not give its range, "
                            f"{option.range[0]} to {option.range[1]}")
        if option.default and not re.search(r"\bdefault (is )?" + re.escape(option.default) +
                                             r"(?![\w-])", entry):
            problems.append(f"{path}: --{option.name}'s entry does not give its default, "
                            f"{option.default}")
        for said in re.findall(r"\bdefault (?:is )?(\d\S*?)[),.;\s]", entry + " "):
            if said != option.default:
                problems.append(f"{path}: --{option.name}'s entry says default {said}; the "
                                f"program's is {option.default}")
    return problems


def check_settings(path, options):
    problems = []
    root = ElementTree.parse(path).getroot()

    def option_of(words, where):
        name = words[0].lstrip("-") if words else ""
        if name not in options:
            problems.append(f"{path}: {where} passes {words[0] if words else 'nothing'}, which "
                            f"is not an option of the program")
            return None
        return options[name]

    def in_range(option, value, where):
        if option.range is None:
            return
        low, high = option.range
        if not value.isdigit() or not low <= int(value) <= high:
            problems.append(f"{path}: {where} gives --{option.name} {value}, outside "
                            f"{low} to {high}")

    for element in root.iter():
        where = f"<{element.tag} id={element.get('id', '')!r}>"
        if element.get("arg") is not None:
            words = element.get("arg").split()
            option = option_of(words, where)
            if option is None or element.tag != "number":
                continue
            for bound in ("low", "high", "default"):
                if element.get(bound) is not None:
                    in_range(option, element.get(bound), f"{where}'s {bound}")
            if element.get("default") != option.default:
                problems.append(f"{path}: {where}'s default is {element.get('default')}; the "
                                f"program's is {option.default}")
        for attribute in ("arg-set", "arg-unset"):
            if element.get(attribute) is not None:
                words = element.get(attribute).split()
                option = option_of(words, where)
                if option is not None and len(words) > 1:
                    in_range(option, words[1], where)
    return problems


def markdown_section(path, heading):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if heading is None:
        return lines
    # Headings, outside the fenced code blocks (where a # starts a shell comment).
    levels = []
    fenced = False
    for line in lines:
        fenced = fenced != line.startswith("```")
        found = None if fenced else re.match(r"^(#+) (.*)$", line)
        levels.append((len(found.group(1)), found.group(2).strip()) if found else None)
    for i, level in enumerate(levels):
        if level is not None and level[1] == heading:
            end = next((j for j in range(i + 1, len(lines))
                        if levels[j] is not None and levels[j][0] <= level[0]), len(lines))
            return lines[i + 1:end]
    sys.exit(f"{path}: no heading {heading!r}")


def check_markdown(target, options):
    path, _, heading = target.partition("#")
    where = f"{path}#{heading}" if heading else path
    lines = markdown_section(path, heading or None)
    problems = []
    text = "\n".join(lines)
    mention = re.compile(r"`--?([a-z][\w-]*)[^`]*`")
    for option in options.values():
        if option.value and not re.search(r"`--?" + re.escape(option.name) + r"[ =`]", text):
            problems.append(f"{where}: --{option.name} is not named")
    # A table row of an option: its last cell is the default.
    for line in lines:
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 3:
            continue
        found = mention.match(cells[0])
        if found and found.group(1) in options:
            option = options[found.group(1)]
            if option.default is not None and cells[-1] != option.default:
                problems.append(f"{where}: the row of --{option.name} gives the default "
                                f"{cells[-1]}; the program's is {option.default}")
    # Prose: a "default X" after an option's name and before the next option's.
    marks = list(mention.finditer(text))
    for i, found in enumerate(marks):
        option = options.get(found.group(1))
        if option is None:
            continue
        end = marks[i + 1].start() if i + 1 < len(marks) else len(text)
        for said in re.findall(r"\bdefault (\d\S*?)[),.;\s]", text[found.end():end]):
            if said != option.default:
                problems.append(f"{where}: says --{option.name}'s default is {said}; the "
                                f"program's is {option.default}")
    return problems


def main():
    parser = Parser(__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--manual", action="append", default=[])
    parser.add_argument("--settings", action="append", default=[])
    parser.add_argument("--markdown", action="append", default=[])
    args = parser.parse_args()
    options = read_usage(args.program)
    problems = []
    for path in args.manual:
        problems += check_manual(path, options)
    for path in args.settings:
        problems += check_settings(path, options)
    for target in args.markdown:
        problems += check_markdown(target, options)
    for problem in problems:
        print("FAIL", problem)
    print(f"{len(options)} options of {os.path.basename(args.program)} against "
          f"{len(args.manual) + len(args.settings) + len(args.markdown)} documents: "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
