"""A small C++ lexer for the naming pass: splits a source into spans of code, comments, string
and character literals and preprocessor include paths, so that names are renamed in code and
comments but never inside a literal (a settings key, stored ID, log or shown text keeps its
spelling even when it spells an old name)."""

import re

# kinds of span
CODE, COMMENT, LITERAL = "code", "comment", "literal"

_ident = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
_ppnumber = re.compile(r"\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[A-Za-z0-9_.])*")
_raw_open = re.compile(r'(?:u8|u|U|L)?R"([^()\\ \t\n]{0,16})\(')
_prefix_str = re.compile(r'(?:u8|u|U|L)?(["\'])')
_include = re.compile(r'#[ \t]*include[ \t]*"[^"\n]*"')


def spans(text):
    """Yields (kind, start, end) over the whole text, in order."""
    i, n = 0, len(text)
    code_start = 0

    def flush(upto):
        if upto > code_start:
            yield (CODE, code_start, upto)

    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            # a line comment may continue over a backslash-newline
            while j != -1 and text[j - 1] == "\\":
                j = text.find("\n", j + 1)
            j = n if j == -1 else j
            yield from flush(i)
            yield (COMMENT, i, j)
            i = code_start = j
            continue
        if c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j == -1 else j + 2
            yield from flush(i)
            yield (COMMENT, i, j)
            i = code_start = j
            continue
        if c == "#":
            m = _include.match(text, i)
            if m:
                yield from flush(i)
                yield (LITERAL, i, m.end())
                i = code_start = m.end()
                continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # a number, whose digit separators are not character literals
            if i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_"):
                m = _ppnumber.match(text, i)
                i = m.end()
                continue
        if c.isalpha() or c == "_":
            m = _raw_open.match(text, i)
            if m:
                close = ")" + m.group(1) + '"'
                j = text.find(close, m.end())
                j = n if j == -1 else j + len(close)
                yield from flush(i)
                yield (LITERAL, i, j)
                i = code_start = j
                continue
            m = _prefix_str.match(text, i)
            if m and m.end() - i > 1:
                j = _skip_quoted(text, m.end() - 1)
                yield from flush(i)
                yield (LITERAL, i, j)
                i = code_start = j
                continue
            m = _ident.match(text, i)
            i = m.end()
            continue
        if c == '"' or c == "'":
            j = _skip_quoted(text, i)
            yield from flush(i)
            yield (LITERAL, i, j)
            i = code_start = j
            continue
        i += 1
    yield from flush(n)


def _skip_quoted(text, i):
    q = text[i]
    j = i + 1
    n = len(text)
    while j < n:
        ch = text[j]
        if ch == "\\":
            j += 2
            continue
        if ch == q:
            return j + 1
        if ch == "\n":  # an unterminated literal ends at the line
            return j
        j += 1
    return n


def identifiers(text, kinds=(CODE, COMMENT)):
    """Yields (kind, name, start) for each identifier-shaped word of the given kinds of span."""
    for kind, a, b in spans(text):
        if kind in kinds:
            for m in _ident.finditer(text, a, b):
                # a word inside a longer word (after a digit, say) is not a name
                s = m.start()
                if s > 0 and (text[s - 1].isalnum() or text[s - 1] == "_"):
                    continue
                yield (kind, m.group(0), s)
