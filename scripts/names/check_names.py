#!/usr/bin/env python3
"""Checks the names of the sources: no class, function or file with an NS prefix (no Qt class has
one, so it hides which Qt class a view is), the old account screens' prefix (GV), Crossplatform
or iCloud; no misspelled word part; no long name that spells out its own arguments (a name is
short: its parameters carry the rest). Only code is checked, never a string literal (a stored key
or shown text may keep the old spelling).
Prints each finding and exits with 1 when there is one.

    scripts/names/check_names.py     (scripts/check-names runs it; so does the suite)
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cxxlex  # noqa: E402

SOURCE_ROOTS = ("src", "tests", "bench", "fuzz")
CXX_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")

FORBIDDEN = [
    ("NS", re.compile(r"(?:^|[A-Z]{2}|[a-z0-9_])NS[A-Z][a-z]")),
    ("GV", re.compile(r"(?:^|[a-z0-9_])GV[A-Z]|(?:^|_)gv(?:_|[A-Z])")),
    ("Crossplatform", re.compile(r"crossplatform", re.I)),
    ("iCloud", re.compile(r"icloud", re.I)),
]
# Misspelled words, as sequences of the lower-cased words of a camel-case name.
MISSPELLINGS = ["childs", "controler", "sourse", "serves", "remove protocol", "icloud", "hoder",
                "rsponder", "sear bar", "chnage", "configuratge", "subcribe", "prepeared", "fucusing",
                "textis", "ouline", "indx", "form to"]
# A name that spells out its arguments: this long, and repeating the names of its parameters.
LONG = 25
PREPOSITION = re.compile(r"(With|For|By|At|From|To|Of|In|And|Using)[A-Z]")
DECL = re.compile(r"\b([a-z]\w{%d,})\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)" % (LONG - 1))


def camel_words(name):
    return [w.lower() for w in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+", name)]


def blank_non_code(text):
    out = list(text)
    for kind, a, b in cxxlex.spans(text):
        if kind != cxxlex.CODE:
            for i in range(a, b):
                if out[i] != "\n":
                    out[i] = " "
    return "".join(out)


def parameter_names(args):
    names = []
    for arg in args.split(","):
        arg = arg.split("=")[0].strip()
        m = re.search(r"(\w+)\s*(?:\[\])?$", arg)
        if m and len(arg.split()) >= 2 and m.group(1) not in ("const", "override", "unsigned"):
            names.append(m.group(1))
    return names


def spells_out_arguments(name, params):
    words = camel_words(name)[1:]
    hits = [p for p in params if camel_words(p.removeprefix("m_")) and camel_words(p.removeprefix("m_"))[-1] in words]
    return len(hits) >= 2 or (hits and PREPOSITION.search(name))


def has_sequence(words, seq):
    n = len(seq)
    return any(words[i:i + n] == seq for i in range(len(words) - n + 1))


def name_faults(name, misspellings):
    """What is wrong with one name: a forbidden part, a misspelled word."""
    faults = [f"has {label}" for label, pattern in FORBIDDEN if pattern.search(name)]
    words = camel_words(name)
    faults += [f"misspells '{' '.join(seq)}'" for seq in misspellings if has_sequence(words, seq)]
    return faults


def findings(files):
    out = []
    misspellings = [m.split() for m in MISSPELLINGS]
    for path in files:
        base = os.path.basename(path).split(".")[0]
        for part in base.split("+"):
            out += [f"{path}: file name {fault}" for fault in name_faults(part, misspellings)]
        if not path.endswith(CXX_SUFFIXES):
            continue
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        seen = set()
        for kind, name, start in cxxlex.identifiers(text, kinds=(cxxlex.CODE,)):
            if name in seen:
                continue
            seen.add(name)
            faults = name_faults(name, misspellings)
            if faults:
                line = text.count("\n", 0, start) + 1
                out += [f"{path}:{line}: {name} {fault}" for fault in faults]
        code = blank_non_code(text)
        for m in DECL.finditer(code):
            name = m.group(1)
            if name in seen and name + "()" in seen:
                continue
            params = parameter_names(m.group(2))
            if params and spells_out_arguments(name, params):
                seen.add(name + "()")
                line = code.count("\n", 0, m.start()) + 1
                out.append(f"{path}:{line}: {name}({', '.join(params)}) repeats its arguments")
    return out


def main(argv):
    root = subprocess.check_output(["git", "rev-parse", "--show-toplevel"], cwd=HERE, text=True).strip()
    os.chdir(root)
    listed = subprocess.check_output(["git", "ls-files", "-z", "--", *SOURCE_ROOTS], text=True)
    files = [f for f in listed.split("\0") if f and os.path.isfile(f)]
    found = findings(files)
    for line in found:
        print(line)
    print(f"check-names: {len(found)} findings in {len(files)} files")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
