"""A C++ lexer just good enough to rename identifiers without touching literals.

The source is handled as latin-1 text so every byte (Big5 in strings and comments included)
comes back out unchanged. `segments()` cuts a file into pieces of kind:
  'code'    plain code: identifiers here are renamed
  'comment' a comment: identifiers are renamed, except inside double quotes
  'literal' string, character or raw string literal, or the <...>/"..." of an #include: never renamed
"""

import re

IDENT_START = re.compile(r"[A-Za-z_]")
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
RAW_PREFIXES = {"R", "u8R", "uR", "UR", "LR"}
ENCODING_PREFIXES = {"u8", "u", "U", "L"}


class LexError(Exception):
    pass


def _pp_number_end(text, i):
    """End of the preprocessing number starting at i (digit separators and exponents included)."""
    n = len(text)
    i += 1
    while i < n:
        c = text[i]
        if c in "eEpP" and i + 1 < n and text[i + 1] in "+-":
            i += 2
        elif c.isalnum() or c in "._":
            i += 1
        elif c == "'" and i + 1 < n and (text[i + 1].isalnum() or text[i + 1] == "_"):
            i += 1
        else:
            break
    return i


def _quoted_end(text, i, quote, path, line_of):
    """End (exclusive) of the quoted literal whose opening quote is at i."""
    n = len(text)
    j = i + 1
    while j < n:
        c = text[j]
        if c == "\\":
            j += 2
            continue
        if c == quote:
            return j + 1
        if c == "\n":
            break
        j += 1
    raise LexError(f"{path}:{line_of(i)}: unterminated {quote}-literal")


def segments(text, path="<text>"):
    out = []
    n = len(text)
    i = 0
    start = 0  # start of the pending code segment
    at_line_start = True

    def line_of(pos):
        return text.count("\n", 0, pos) + 1

    def flush(upto):
        if upto > start:
            out.append(("code", text[start:upto]))

    while i < n:
        c = text[i]
        if c == "\n":
            at_line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if at_line_start and c == "#":
            # An #include's file name is a literal (paths are rewritten by the include pass).
            m = re.compile(r"#\s*include\s*([<\"])").match(text, i)
            if m:
                q = m.group(1)
                close = ">" if q == "<" else '"'
                j = text.find(close, m.end())
                nl = text.find("\n", m.end())
                if j < 0 or (0 <= nl < j):
                    raise LexError(f"{path}:{line_of(i)}: malformed #include")
                flush(m.start(1))
                out.append(("literal", text[m.start(1) : j + 1]))
                start = i = j + 1
                at_line_start = False
                continue
        at_line_start = False
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            flush(i)
            out.append(("comment", text[i:j]))
            start = i = j
            continue
        if c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise LexError(f"{path}:{line_of(i)}: unterminated comment")
            flush(i)
            out.append(("comment", text[i : j + 2]))
            start = i = j + 2
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            i = _pp_number_end(text, i)
            continue
        if IDENT_START.match(c):
            m = IDENT.match(text, i)
            word = m.group(0)
            j = m.end()
            if j < n and text[j] == '"' and word in RAW_PREFIXES:
                open_paren = text.find("(", j + 1)
                if open_paren < 0 or open_paren - (j + 1) > 16:
                    raise LexError(f"{path}:{line_of(i)}: malformed raw string")
                delim = text[j + 1 : open_paren]
                end = text.find(")" + delim + '"', open_paren + 1)
                if end < 0:
                    raise LexError(f"{path}:{line_of(i)}: unterminated raw string")
                flush(i)
                out.append(("literal", text[i : end + len(delim) + 2]))
                start = i = end + len(delim) + 2
                continue
            if j < n and text[j] in "\"'" and word in ENCODING_PREFIXES:
                end = _quoted_end(text, j, text[j], path, line_of)
                flush(i)
                out.append(("literal", text[i:end]))
                start = i = end
                continue
            i = j
            continue
        if c in "\"'":
            end = _quoted_end(text, i, c, path, line_of)
            flush(i)
            out.append(("literal", text[i:end]))
            start = i = end
            continue
        i += 1
    flush(n)
    return out


def rename_words(piece, mapping, skip_double_quotes=False):
    """`piece` with every whole identifier found in `mapping` replaced.

    With skip_double_quotes, text between double quotes is left alone (a comment quoting a
    stored or sent string). Returns (new_text, [(old, new), ...]).
    """
    done = []
    if skip_double_quotes:
        parts = re.split(r'("[^"\n]*")', piece)
        res = []
        for k, part in enumerate(parts):
            if k % 2 == 1:
                res.append(part)
            else:
                t, d = rename_words(part, mapping)
                res.append(t)
                done += d
        return "".join(res), done

    def sub(m):
        w = m.group(0)
        new = mapping.get(w)
        if new is None:
            return w
        done.append((w, new))
        return new

    return re.sub(r"(?<![A-Za-z0-9_])[A-Za-z_][A-Za-z0-9_]*", sub, piece), done


def identifiers(text, path="<text>", kinds=("code",)):
    """Every identifier in the segments of the given kinds."""
    for kind, piece in segments(text, path):
        if kind in kinds:
            for m in re.finditer(r"(?<![A-Za-z0-9_])[A-Za-z_][A-Za-z0-9_]*", piece):
                yield m.group(0)
