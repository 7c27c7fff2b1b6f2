#!/usr/bin/env python3
"""The naming pass: renames classes, methods, members and files after a map, and checks the names
that remain.

    scripts/rename/rename.py [--map FILE] [--dry-run] [--check-only] [--allow-dirty]

Run from anywhere inside the repository, on a clean work tree (it refuses a dirty one). It reads names.map beside it:
  Old New        renames the identifier Old to New as a whole word, in code and comments of every
                 C++ source, never inside a string or character literal (keys, IDs, shown or logged
                 texts keep their spelling); files whose name starts with Old as a word (Old.h,
                 OldTest.cpp, Old+Part.cpp) are renamed with it (git mv), and the includes, CMake
                 lists and test names that name them follow.
  Old New !      the same, where New already exists on purpose (it joins an overload set).
  file PATH NEW  renames the file PATH (from the repository's root) to the base name NEW.
  literal PATH "Old" "New"
                 replaces the string literal "Old" (whole) by "New" in the one file PATH: for a
                 test that compares a class name the metaobject gives.
An entry whose old name is nowhere in the tree is skipped (other branches may have removed it).
It stops before changing anything when a new name already exists in the tree (unless marked !),
when two entries give the same new name, or when a file's new path is taken. It ends with
check_names.py, which fails on what should no longer be there.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cxxlex  # noqa: E402
import check_names  # noqa: E402

SOURCE_ROOTS = ("src", "tests", "bench", "fuzz")
CXX_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
# Other files that name sources, test programs or functions, renamed word by word.
PLAIN_FILES_RE = re.compile(r"(^|/)CMakeLists\.txt$|\.cmake$|^tests/sanitize/.*\.supp$")
# Documents, renamed word by word outside double quotes (a quoted text is the program's own).
DOC_FILES_RE = re.compile(r"^(ARCHITECTURE|README)\.md$")

WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def die(msg):
    print("rename: " + msg, file=sys.stderr)
    sys.exit(1)


def repo_root():
    return subprocess.check_output(["git", "rev-parse", "--show-toplevel"], cwd=HERE, text=True).strip()


def tracked_files():
    out = subprocess.check_output(["git", "ls-files", "-z"], text=True)
    return [f for f in out.split("\0") if f and os.path.isfile(f)]


class Entry:
    def __init__(self, old, new, allow_existing, line):
        self.old, self.new, self.allow_existing, self.line = old, new, allow_existing, line


def read_map(path):
    ids, files, literals = [], [], []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip() if not raw.lstrip().startswith("literal") else raw.strip()
            if not line:
                continue
            where = f"{os.path.basename(path)}:{number}"
            if line.startswith("literal "):
                m = re.fullmatch(r'literal\s+(\S+)\s+"([^"]*)"\s+"([^"]*)"', line)
                if not m:
                    die(f"{where}: expected: literal PATH \"Old\" \"New\"")
                literals.append((m.group(1), m.group(2), m.group(3), where))
                continue
            parts = line.split()
            if parts[0] == "file":
                if len(parts) != 3 or "/" in parts[2]:
                    die(f"{where}: expected: file PATH NEWBASENAME")
                files.append((parts[1], parts[2], where))
                continue
            if len(parts) not in (2, 3) or (len(parts) == 3 and parts[2] != "!"):
                die(f"{where}: expected: Old New [!]")
            for name in parts[:2]:
                if not WORD.fullmatch(name):
                    die(f"{where}: not an identifier: {name}")
            if parts[0] == parts[1]:
                die(f"{where}: {parts[0]} renamed to itself")
            ids.append(Entry(parts[0], parts[1], len(parts) == 3, where))
    return ids, files, literals


def read(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
        f.write(text)


def code_words(texts):
    """The identifiers of the code (not comments, not literals) of every C++ source."""
    seen = collections.Counter()
    for text in texts.values():
        for kind, name, _ in cxxlex.identifiers(text, kinds=(cxxlex.CODE,)):
            seen[name] += 1
    return seen


def new_stem_part(part, renames):
    """The new name of a file name's part: the longest renamed class name it starts with (as a
    whole word: KSNSTableViewTest, not KSNSTableViewer), renamed."""
    best = None
    for end in range(len(part), 0, -1):
        head = part[:end]
        if head in renames and head[0].isupper() and (end == len(part) or part[end].isupper()):
            best = renames[head] + part[end:]
            break
    return best


def plan_files(files, renames, explicit):
    """{old path: new path} for the sources named after a renamed class, and the explicit ones."""
    moves = {}
    for path in files:
        if not path.startswith(tuple(r + "/" for r in SOURCE_ROOTS)):
            continue
        folder, base = os.path.split(path)
        stem, dot, rest = base.partition(".")
        parts = stem.split("+")
        changed = [new_stem_part(p, renames) for p in parts]
        if any(changed):
            new_stem = "+".join(c or p for c, p in zip(changed, parts))
            moves[path] = os.path.join(folder, new_stem + dot + rest)
    for old, new_base, where in explicit:
        if os.path.exists(old):
            moves[old] = os.path.join(os.path.dirname(old), new_base)
        else:
            print(f"rename: skipped {where}: no file {old}")
    return moves


def replace_words(text, a, b, renames, pattern):
    return pattern.sub(lambda m: renames[m.group(0)], text[a:b])


def rename_cxx(text, renames, pattern, include_moves):
    out = []
    for kind, a, b in cxxlex.spans(text):
        piece = text[a:b]
        if kind == cxxlex.LITERAL:
            if piece.startswith("#") and include_moves:
                piece = rewrite_include(piece, include_moves)
            out.append(piece)
        else:
            out.append(pattern.sub(lambda m: renames[m.group(0)], piece))
    return "".join(out)


def rewrite_include(directive, include_moves):
    m = re.search(r'"([^"]*)"', directive)
    inc = m.group(1)
    base = os.path.basename(inc)
    for old_path, new_path in include_moves.get(base, ()):
        if old_path == inc or old_path.endswith("/" + inc):
            new_inc = inc[: len(inc) - len(base)] + os.path.basename(new_path)
            return directive[: m.start(1)] + new_inc + directive[m.end(1):]
    return directive


def rename_doc(text, renames, pattern):
    # double-quoted texts stay as they are
    pieces = re.split(r'("[^"\n]*")', text)
    return "".join(p if p.startswith('"') else pattern.sub(lambda m: renames[m.group(0)], p) for p in pieces)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--map", default=os.path.join(HERE, "names.map"))
    parser.add_argument("--dry-run", action="store_true", help="say what would change, change nothing")
    parser.add_argument("--check-only", action="store_true", help="only run the final check")
    parser.add_argument("--allow-dirty", action="store_true", help="run on a work tree with changes")
    args = parser.parse_args()
    map_path = os.path.abspath(args.map)
    os.chdir(repo_root())
    if args.check_only:
        sys.exit(check_names.main([]))
    changes = subprocess.check_output(["git", "status", "--porcelain", "--untracked-files=no"], text=True)
    if changes and not args.dry_run and not args.allow_dirty:
        die("the work tree has changes: commit or stash them first (or --allow-dirty), so that the "
            "rename's own changes are what `git diff` shows")

    entries, explicit_files, literals = read_map(map_path)
    files = tracked_files()
    cxx = [f for f in files if f.startswith(tuple(r + "/" for r in SOURCE_ROOTS)) and f.endswith(CXX_SUFFIXES)]
    texts = {f: read(f) for f in cxx}
    words = code_words(texts)

    # Which entries apply to this tree.
    active, skipped = {}, []
    for e in entries:
        if e.old in active:
            die(f"{e.line}: {e.old} is renamed twice")
        if words[e.old]:
            active[e.old] = e
        else:
            skipped.append(e)
    for e in skipped:
        print(f"rename: skipped {e.line}: {e.old} is not in the tree")

    # Collisions: a new name that exists already, or that two entries give.
    problems = []
    by_new = collections.defaultdict(list)
    for e in active.values():
        by_new[e.new].append(e)
        if e.allow_existing:
            continue
        if words[e.new] and e.new not in active:
            problems.append(f"{e.line}: {e.old} -> {e.new}: {e.new} already exists in the tree")
        if e.new in active:
            problems.append(f"{e.line}: {e.old} -> {e.new}: {e.new} is itself renamed (chain)")
    for new, es in by_new.items():
        if len(es) > 1 and not all(e.allow_existing for e in es):
            problems.append(f"{', '.join(e.line for e in es)}: {len(es)} names become {new} (mark them ! if meant)")
    renames = {old: e.new for old, e in active.items()}
    moves = plan_files(files, renames, explicit_files)
    targets = collections.Counter(moves.values())
    for old, new in moves.items():
        if targets[new] > 1:
            problems.append(f"{old} -> {new}: two files would get this path")
        elif os.path.exists(new) and new not in moves:
            problems.append(f"{old} -> {new}: {new} exists already")
    if problems:
        die("collisions, nothing changed:\n  " + "\n  ".join(problems))

    print(f"rename: {len(active)} names to rename ({len(skipped)} skipped), {len(moves)} files to move")
    report_literals(texts, active, literals)
    if args.dry_run:
        for old, new in sorted(moves.items()):
            print(f"  git mv {old} {new}")
        for e in active.values():
            print(f"  {e.old} -> {e.new} ({words[e.old]} uses in code)")
        return

    pattern = re.compile(r"(?<![A-Za-z0-9_])(" + "|".join(map(re.escape, sorted(renames, key=len, reverse=True)))
                         + r")(?![A-Za-z0-9_])") if renames else None
    include_moves = collections.defaultdict(list)
    for old, new in moves.items():
        include_moves[os.path.basename(old)].append((old, new))
        for root in SOURCE_ROOTS:
            if old.startswith(root + "/"):
                include_moves[os.path.basename(old)].append((old[len(root) + 1:], new))
    base_renames = {os.path.basename(o): os.path.basename(n) for o, n in moves.items()}
    base_pattern = re.compile(r"(?<![A-Za-z0-9_+.])(" + "|".join(map(re.escape, base_renames)) + r")(?![A-Za-z0-9_])") \
        if base_renames else None

    changed = 0
    for f in files:
        if f in texts:
            text = texts[f]
            new_text = rename_cxx(text, renames, pattern, include_moves) if pattern else text
            for path, old_lit, new_lit, where in literals:
                if path == f:
                    new_text = rename_literal(new_text, old_lit, new_lit, where)
        elif PLAIN_FILES_RE.search(f):
            text = read(f)
            new_text = base_pattern.sub(lambda m: base_renames[m.group(0)], text) if base_pattern else text
            new_text = pattern.sub(lambda m: renames[m.group(0)], new_text) if pattern else new_text
        elif DOC_FILES_RE.search(f):
            text = read(f)
            new_text = rename_doc(text, renames, pattern) if pattern else text
        else:
            continue
        if new_text != text:
            if f in texts:
                new_text = realign_comments(text, new_text)
            write(f, new_text)
            changed += 1
    for path, old_lit, new_lit, where in literals:
        if path not in texts:
            print(f"rename: skipped {where}: no file {path}")
    for old, new in sorted(moves.items()):
        subprocess.check_call(["git", "mv", old, new])
    print(f"rename: {changed} files edited, {len(moves)} files moved")
    sys.exit(check_names.main([]))


def report_literals(texts, active, literals):
    """Says where an old name stays inside a string literal (a key, a log or shown text, a name
    given to a QObject or a style sheet): such a place keeps its spelling, and a reader should
    know it does."""
    handled = {(path, old) for path, old, _, _ in literals}
    for path, text in sorted(texts.items()):
        for kind, name, start in cxxlex.identifiers(text, kinds=(cxxlex.LITERAL,)):
            if name in active and not text.startswith("#", text.rfind("\n", 0, start) + 1) \
                    and (path, name) not in handled:
                line = text.count("\n", 0, start) + 1
                print(f"rename: kept in a string literal: {path}:{line}: {name}")


_TRAILING = re.compile(r"\S(\s{2,})//")


def open_paren_column(line):
    """The column of the last parenthesis the line leaves open, or None."""
    stack = []
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c == "/" and line.startswith("//", i):
            break
        elif c == "(":
            stack.append(i)
        elif c == ")" and stack:
            stack.pop()
        i += 1
    return stack[-1] if stack else None


def realign_comments(old, new):
    """Keeps the layout a rename would shift: a trailing comment stays in the column it had
    (comments aligned in a block stay aligned), and the lines that continue an argument list
    stay under its first argument. Renames never add or remove lines."""
    old_lines, new_lines = old.split("\n"), new.split("\n")
    if len(old_lines) != len(new_lines):
        return new
    for i, (a, b) in enumerate(zip(old_lines, new_lines)):
        if a == b:
            continue
        pa, pb = open_paren_column(a), open_paren_column(b)
        if pa is not None and pb is not None and pa != pb:
            for j in range(i + 1, len(old_lines)):
                indent = len(old_lines[j]) - len(old_lines[j].lstrip(" "))
                if indent != pa + 1 or not old_lines[j].strip() \
                        or not new_lines[j].startswith(" " * indent) or new_lines[j][indent] == " ":
                    break
                new_lines[j] = " " * (pb + 1) + new_lines[j][indent:]
                if open_paren_column(old_lines[j]) is None and old_lines[j].count(")") > old_lines[j].count("("):
                    break
        ma, mb = _TRAILING.search(a), _TRAILING.search(b)
        if ma and mb:
            column = ma.end(1)
            spaces = max(2, column - mb.start(1))
            new_lines[i] = b[: mb.start(1)] + " " * spaces + b[mb.end(1):]
    return "\n".join(new_lines)


def rename_literal(text, old, new, where):
    out, count = [], 0
    for kind, a, b in cxxlex.spans(text):
        piece = text[a:b]
        if kind == cxxlex.LITERAL and piece.endswith('"' + old + '"'):
            piece = piece[: len(piece) - len(old) - 1] + new + '"'
            count += 1
        out.append(piece)
    if not count:
        print(f"rename: skipped {where}: no literal \"{old}\"")
    return "".join(out)


if __name__ == "__main__":
    main()
