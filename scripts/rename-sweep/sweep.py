#!/usr/bin/env python3
"""Renames and moves a RoomCard Bridge tree in one mechanical pass, driven by a mapping file.

    python3 sweep.py [--tree DIR] [--map renames.tsv] [--dry-run] [--no-format] [--allow-unmapped]

Steps, in this order (see README.md next to this file):
  1. preflight: lex every C++ file, check the mapping against the tree, refuse on any ambiguity
  2. moves of files and folders (git mv inside a git work tree)
  3. new files (base/CMakeLists.txt) and CMake edits (blocks and sources moved between lists,
     libraries linked, subdirectories added)
  4. paths: #include lines, CMake source lists, paths named in scripts, docs and comments
  5. identifiers: C++ code and comments (never literals), and the listed non-C++ text files
     outside quoted strings
  6. clang-format on every touched C++ file
  7. a report of what is left: designer-style names still found, and where

Running it again on a swept tree changes nothing. It stops with exit status 2 and a message
before changing anything when the tree and the mapping disagree.
"""

import argparse
import fnmatch
import os
import re
import shutil
import subprocess
import sys
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cxx_lexer  # noqa: E402

CXX_EXT = (".cpp", ".h", ".hpp", ".cc", ".cxx")
WORD = re.compile(r"(?<![A-Za-z0-9_])[A-Za-z_][A-Za-z0-9_]*")


class Refusal(Exception):
    pass


def unescape(field):
    return field.replace("\\n", "\n").replace("\\t", "\t")


# --------------------------------------------------------------------------- mapping


class Mapping:
    def __init__(self, path):
        self.idents = {}  # old -> new
        self.moves = []  # (old, new)
        self.creates = []  # (path, source file)
        self.cmake_blocks = []  # (from, target, to)
        self.cmake_sources = []  # (from, file, to, target)
        self.cmake_links = []  # (file, target, lib)
        self.cmake_subdirs = []  # (file, new, before)
        self.text_globs = []  # non-C++ files whose identifiers are renamed
        self.keep_strings = []  # (glob, name): acknowledged quoted occurrences in non-C++ files
        self.patterns = []  # designer-style identifier patterns the preflight looks for
        self.ignore = set()  # identifiers matching a pattern that are fine as they are
        self.literals = []  # (glob, old, new): words renamed inside C++ literals of those files
        problems = []
        here = os.path.dirname(os.path.abspath(path))
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                cols = [unescape(c) for c in line.split("\t")]
                kind, args = cols[0], cols[1:]
                where = f"{path}:{number}"
                want = {"ident": 2, "move": 2, "create": 2, "cmake-block": 3, "cmake-source": 4,
                        "cmake-link": 3, "cmake-subdir": 3, "text": 1, "keep-string": 2,
                        "pattern": 1, "ignore": 1, "literal": 3}
                if kind not in want:
                    problems.append(f"{where}: unknown kind {kind!r}")
                    continue
                if len(args) != want[kind]:
                    problems.append(f"{where}: {kind} takes {want[kind]} tab-separated fields, got {len(args)}")
                    continue
                if kind == "ident":
                    old, new = args
                    if not WORD.fullmatch(old) or not WORD.fullmatch(new):
                        problems.append(f"{where}: not identifiers: {old!r} -> {new!r}")
                    elif old in self.idents and self.idents[old] != new:
                        problems.append(f"{where}: {old} mapped twice ({self.idents[old]}, {new})")
                    self.idents[old] = new
                elif kind == "move":
                    self.moves.append(tuple(a.strip("/") for a in args))
                elif kind == "create":
                    self.creates.append((args[0], os.path.join(here, args[1])))
                elif kind == "cmake-block":
                    self.cmake_blocks.append(tuple(args))
                elif kind == "cmake-source":
                    self.cmake_sources.append(tuple(args))
                elif kind == "cmake-link":
                    self.cmake_links.append(tuple(args))
                elif kind == "cmake-subdir":
                    self.cmake_subdirs.append(tuple(args))
                elif kind == "text":
                    self.text_globs.append(args[0])
                elif kind == "keep-string":
                    self.keep_strings.append(tuple(args))
                elif kind == "pattern":
                    self.patterns.append(re.compile(args[0]))
                elif kind == "ignore":
                    self.ignore.add(args[0])
                elif kind == "literal":
                    self.literals.append(tuple(args))
        news = Counter(self.idents.values())
        for old, new in self.idents.items():
            if news[new] > 1:
                problems.append(f"mapping: {new} is the new name of several old names")
            if new in self.idents:
                problems.append(f"mapping: {old} -> {new}, but {new} is itself renamed (a chain)")
        if problems:
            raise Refusal("the mapping is not usable:\n  " + "\n  ".join(sorted(set(problems))))


# --------------------------------------------------------------------------- tree


class Tree:
    def __init__(self, root, dry_run):
        self.root = os.path.abspath(root)
        self.dry_run = dry_run
        self.git = subprocess.run(["git", "-C", self.root, "rev-parse", "--is-inside-work-tree"],
                                  capture_output=True, text=True).returncode == 0
        self.touched = set()
        self.log = []

    def files(self):
        if self.git:
            out = subprocess.run(["git", "-C", self.root, "ls-files", "-co", "--exclude-standard", "-z"],
                                 capture_output=True, check=True).stdout.decode()
            names = [n for n in out.split("\0") if n]
        else:
            names = []
            for d, dirs, fs in os.walk(self.root):
                dirs[:] = [x for x in dirs if x != ".git" and not x.startswith("build")]
                names += [os.path.relpath(os.path.join(d, f), self.root) for f in fs]
        return sorted(n for n in names if os.path.isfile(self.path(n)))

    def path(self, rel):
        return os.path.join(self.root, rel)

    def exists(self, rel):
        return os.path.exists(self.path(rel))

    def read(self, rel):
        with open(self.path(rel), encoding="latin-1", newline="") as f:
            return f.read()

    def write(self, rel, text, why):
        if self.read(rel) == text:
            return False
        self.log.append(f"edit   {rel}: {why}")
        self.touched.add(rel)
        if not self.dry_run:
            with open(self.path(rel), "w", encoding="latin-1", newline="") as f:
                f.write(text)
        return True

    def move(self, old, new):
        self.log.append(f"move   {old} -> {new}")
        if self.dry_run:
            return
        os.makedirs(os.path.dirname(self.path(new)) or self.root, exist_ok=True)
        tracked = self.git and subprocess.run(["git", "-C", self.root, "ls-files", "--error-unmatch", old],
                                              capture_output=True).returncode == 0
        if tracked:
            subprocess.run(["git", "-C", self.root, "mv", old, new], check=True)
        else:
            os.renames(self.path(old), self.path(new))


def is_text(rel, tree):
    with open(tree.path(rel), "rb") as f:
        return b"\0" not in f.read(8192)


# --------------------------------------------------------------------------- moves


def plan_moves(tree, mapping, files):
    """The file moves as (old file, new file), checked; and the folder moves."""
    file_moves, dir_moves, problems = [], [], []
    fileset = set(files)
    taken = set()
    for old, new in mapping.moves:
        old_is_dir = any(f.startswith(old + "/") for f in fileset)
        if old in fileset:
            if tree.exists(new):
                problems.append(f"move {old} -> {new}: both exist")
            else:
                file_moves.append((old, new))
                fileset.discard(old)
                fileset.add(new)
        elif old_is_dir:
            dir_moves.append((old, new))
            for f in sorted(x for x in fileset if x.startswith(old + "/")):
                target = new + f[len(old):]
                if tree.exists(target) or target in taken:
                    problems.append(f"move {old} -> {new}: {target} exists already")
                file_moves.append((f, target))
                taken.add(target)
                fileset.discard(f)
                fileset.add(target)
        elif tree.exists(new):
            dir_moves.append((old, new)) if os.path.isdir(tree.path(new)) else None
            tree.log.append(f"skip   {old} -> {new}: already moved")
        else:
            tree.log.append(f"note   {old} -> {new}: neither exists (left out of this tree?)")
    return file_moves, dir_moves, problems


# --------------------------------------------------------------------------- CMake edits


def cmake_statements(text):
    """(start, end, command name, body) of each top-level command of a CMake file."""
    out = []
    for m in re.finditer(r"(?m)^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*\(", text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            c = text[i]
            if c == "#":
                i = text.find("\n", i)
                i = len(text) if i < 0 else i
                continue
            if c == '"':
                i = text.find('"', i + 1) + 1
                continue
            depth += {"(": 1, ")": -1}.get(c, 0)
            i += 1
        end = text.find("\n", i)
        out.append((m.start(), len(text) if end < 0 else end + 1, m.group(1), text[m.end() : i - 1]))
    return out


def cut_target_block(text, target):
    """Cuts the block of `target`: its leading comment lines, add_executable/add_library and the
    statements after it up to the next blank line, all of which must name the target."""
    stmts = cmake_statements(text)
    first = [s for s in stmts if s[2] in ("add_executable", "add_library") and s[3].split()[:1] == [target]]
    if not first:
        return None, text
    start, end = first[0][0], first[0][1]
    for s in stmts:
        if s[0] == end and not text[end : end + 1] == "\n":
            if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(target), s[3]):
                raise Refusal(f"the block of {target} holds a statement not about it: {s[2]}(...)")
            end = s[1]
    # leading comments
    lines_before = text[:start].split("\n")[:-1]
    k = len(lines_before)
    while k > 0 and lines_before[k - 1].lstrip().startswith("#"):
        k -= 1
    block_start = len("\n".join(lines_before[:k])) + (1 if k else 0)
    block = text[block_start:end]
    rest = text[:block_start] + text[end:]
    rest = re.sub(r"\n{3,}", "\n\n", rest)
    return block, rest


def apply_cmake_edits(tree, mapping):
    for src, target, dst in mapping.cmake_blocks:
        if not tree.exists(src) or not tree.exists(dst):
            raise Refusal(f"cmake-block {target}: {src} or {dst} missing")
        text = tree.read(src)
        block, rest = cut_target_block(text, target)
        if block is None:
            # Moved already, maybe renamed too by an earlier run.
            if any(re.search(r"add_(executable|library)\(\s*%s\b" % re.escape(t), tree.read(dst))
                   for t in (target, mapping.idents.get(target, target))):
                continue
            raise Refusal(f"cmake-block: no target {target} in {src} or {dst}")
        out = tree.read(dst).rstrip("\n") + "\n\n" + block.rstrip("\n") + "\n"
        tree.write(src, rest, f"block of {target} moved out")
        tree.write(dst, out, f"block of {target} moved in")
    for src, name, dst, target in mapping.cmake_sources:
        text = tree.read(src)
        line = re.compile(r"(?m)^[ \t]+%s[ \t]*\n" % re.escape(name))
        found = line.findall(text)
        dtext = tree.read(dst)
        if not found and re.search(r"(?m)^[ \t]+%s[ \t]*$" % re.escape(name), dtext):
            continue  # moved already
        m = re.search(r"(?m)^(add_(?:executable|library)\(%s\b[^\n]*\n)" % re.escape(target), dtext)
        if not m:
            raise Refusal(f"cmake-source {name}: no target {target} in {dst}")
        if not found:
            if re.search(r"(?m)^[ \t]+%s[ \t]*$" % re.escape(name), dtext):
                continue
            raise Refusal(f"cmake-source: {name} is listed neither in {src} nor in {dst}")
        if len(found) > 1:
            raise Refusal(f"cmake-source: {name} is listed {len(found)} times in {src}")
        tree.write(src, line.sub("", text, count=1), f"{name} moved out")
        dtext = tree.read(dst)
        m = re.search(r"(?m)^(add_(?:executable|library)\(%s\b[^\n]*\n)" % re.escape(target), dtext)
        indent = re.match(r"[ \t]*", dtext[m.end():]).group(0) or "    "
        dtext = dtext[: m.end()] + f"{indent}{name}\n" + dtext[m.end():]
        tree.write(dst, dtext, f"{name} moved in ({target})")
    for path, target, lib in mapping.cmake_links:
        text = tree.read(path)
        if re.search(r"target_link_libraries\(%s\s+PUBLIC[^)]*\b%s\b" % (re.escape(target), re.escape(lib)), text):
            continue
        # The unconditional statement (at the left margin), not one inside an if() for a platform.
        m = re.search(r"(?m)^target_link_libraries\(%s[ \t]+PUBLIC[ \t]+" % re.escape(target), text)
        if not m:
            raise Refusal(f"cmake-link: no unindented 'target_link_libraries({target} PUBLIC' in {path}")
        tree.write(path, text[: m.end()] + lib + " " + text[m.end():], f"{target} links {lib}")
    for path, new, before in mapping.cmake_subdirs:
        text = tree.read(path)
        if re.search(r"(?m)^add_subdirectory\(%s\)" % re.escape(new), text):
            continue
        m = re.search(r"(?m)^add_subdirectory\(%s\)\n" % re.escape(before), text)
        if not m:
            raise Refusal(f"cmake-subdir: no add_subdirectory({before}) in {path}")
        tree.write(path, text[: m.start()] + f"add_subdirectory({new})\n" + text[m.start():],
                   f"add_subdirectory({new})")


# --------------------------------------------------------------------------- paths


def path_pattern(old):
    # A path as a whole: not the tail of a longer path (a/x/old) nor a prefix of a longer name
    # (tests/window is not tests/windows); "${ROOT}/old" and "old/inner" do match.
    return re.compile(r"(?<![\w.-])(?<![\w.-]/)%s(?![\w.-])" % re.escape(old))


def rewrite_paths(tree, files, file_moves, dir_moves, old_location):
    """#include lines, CMake lists and path mentions after the moves."""
    full = sorted(file_moves, key=lambda m: -len(m[0]))
    dirs = sorted(dir_moves, key=lambda m: -len(m[0]))
    full_pats = [(path_pattern(o), n) for o, n in full if o != n]
    dir_pats = [(path_pattern(o), n) for o, n in dirs if o != n]
    # Bare file names, where every file of that name gets the same new name.
    by_base = defaultdict(set)
    for o, n in file_moves:
        by_base[os.path.basename(o)].add(os.path.basename(n))
    base_pats = [(path_pattern(b), news.pop()) for b, news in by_base.items()
                 if len(news) == 1 and b not in news and "." in b]

    def sub_all(piece, pats):
        for pat, new in pats:
            piece = pat.sub(new, piece)
        return piece

    moved_to = dict(file_moves)

    def relative_include(rel, piece):
        """An #include named relative to the including file's folder, after either moved."""
        name = piece[1:-1]
        old_includer = old_location.get(rel, rel)
        old_target = os.path.normpath(os.path.join(os.path.dirname(old_includer), name))
        if "/" in name or (old_target not in moved_to and old_includer == rel):
            return piece
        if old_target not in moved_to and not tree.exists(old_target):
            return piece  # not a file of the tree at that place (an include directory finds it)
        new_target = moved_to.get(old_target, old_target)
        if os.path.dirname(new_target) == os.path.dirname(rel):
            return '"%s"' % os.path.basename(new_target)
        return '"%s"' % new_target  # the tree's way: named from the project's root

    for rel in files:
        if not is_text(rel, tree):
            continue
        text = tree.read(rel)
        if rel.endswith(CXX_EXT):
            out = []
            for kind, piece in cxx_lexer.segments(text, rel):
                if kind == "literal" and piece[:1] == '"' and text_is_include(out):
                    piece = relative_include(rel, sub_all(piece, full_pats))
                elif kind == "comment":
                    piece = sub_all(sub_all(sub_all(piece, full_pats), dir_pats), base_pats)
                out.append((kind, piece))
            new_text = "".join(p for _, p in out)
        else:
            new_text = sub_all(sub_all(text, full_pats), dir_pats)
            if os.path.basename(rel) == "CMakeLists.txt" or rel.endswith(".cmake"):
                new_text = rewrite_cmake_relative(rel, new_text, file_moves, dir_moves, old_location)
            new_text = sub_all(new_text, base_pats)
        tree.write(rel, new_text, "paths")


def prev_is_include(pieces):
    return bool(pieces) and re.search(r"#\s*include\s*$", pieces[-1]) is not None


def text_is_include(out):
    return bool(out) and out[-1][0] == "code" and re.search(r"#\s*include\s*$", out[-1][1])


def rewrite_cmake_relative(rel, text, file_moves, dir_moves, old_location):
    """Names relative to a CMakeLists.txt: its source lists and add_subdirectory lines."""
    new_dir = os.path.dirname(rel)
    old_dir = os.path.dirname(old_location.get(rel, rel))
    for o, n in file_moves:
        if not o.startswith(old_dir + "/" if old_dir else ""):
            continue
        if not n.startswith(new_dir + "/" if new_dir else ""):
            continue  # it left this list's folder: a cmake-source or cmake-block edit carries it
        ro = os.path.relpath(o, old_dir or ".")
        rn = os.path.relpath(n, new_dir or ".")
        if ro != rn:
            text = path_pattern(ro).sub(rn, text)
    for o, n in dir_moves:
        if os.path.dirname(o) == old_dir and os.path.dirname(n) == new_dir:
            text = re.sub(r"(?m)^(\s*add_subdirectory\()%s\)" % re.escape(os.path.basename(o)),
                          r"\g<1>%s)" % os.path.basename(n), text)
    return text


# --------------------------------------------------------------------------- identifiers


def quoted_spans(line, singles):
    """Cuts a line of a script or document into (quoted?, text) pieces."""
    pat = r'("(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\')' if singles else r'("[^"\n]*")'
    parts = re.split(pat, line)
    return [(k % 2 == 1, p) for k, p in enumerate(parts)]


def rename_in_text(rel, text, idents, keep, found_in_strings):
    """A non-C++ file: identifiers outside quotes. In a comment (# ...) or Markdown only double
    quotes count, so that an apostrophe is not taken for a quote."""
    markdown = rel.endswith(".md")
    out = []
    for line in text.split("\n"):
        if markdown:
            pieces = quoted_spans(line, singles=False)
        else:
            code, hash_, comment = line.partition("#") if not line.lstrip().startswith("#!") else (line, "", "")
            # A '#' inside quotes is not a comment.
            if hash_ and code.count('"') % 2 == 0 and code.count("'") % 2 == 0:
                pieces = quoted_spans(code, singles=True) + [(False, "#")] + quoted_spans(comment, singles=False)
            else:
                pieces = quoted_spans(line, singles=True)
        res = []
        for quoted, piece in pieces:
            if quoted:
                for w in WORD.findall(piece):
                    if w in idents and not any(fnmatch.fnmatch(rel, g) and n == w for g, n in keep):
                        found_in_strings.append(f"{rel}: {w} in {piece.strip()}")
                res.append(piece)
            else:
                res.append(cxx_lexer.rename_words(piece, idents)[0])
        out.append("".join(res))
    return "\n".join(out)


def rename_identifiers(tree, files, mapping, counts):
    found_in_strings = []
    plans = {}
    for rel in files:
        if rel.endswith(CXX_EXT):
            pieces = []
            in_literals = {o: n for g, o, n in mapping.literals if fnmatch.fnmatch(rel, g)}
            for kind, piece in cxx_lexer.segments(tree.read(rel), rel):
                if kind == "code":
                    piece, done = cxx_lexer.rename_words(piece, mapping.idents)
                elif kind == "comment":
                    piece, done = cxx_lexer.rename_words(piece, mapping.idents, skip_double_quotes=True)
                elif in_literals and piece.startswith("\"") and not prev_is_include(pieces):
                    # Test labels only, in files listed one by one: never a stored or sent text.
                    piece, labels = cxx_lexer.rename_words(piece, in_literals)
                    for old, new in labels:
                        tree.log.append(f"label  {rel}: {old} -> {new} inside a literal")
                    done = []
                else:
                    done = []
                for old, _ in done:
                    counts[old] += 1
                pieces.append(piece)
            plans[rel] = "".join(pieces)
        elif any(fnmatch.fnmatch(rel, g) for g in mapping.text_globs):
            text = tree.read(rel)
            new_text = rename_in_text(rel, text, mapping.idents, mapping.keep_strings, found_in_strings)
            for w in WORD.findall(text):
                if w in mapping.idents:
                    counts[w] += 0
            plans[rel] = new_text
    if found_in_strings:
        raise Refusal("mapped names inside quoted strings of scripts or documents; rename them by "
                      "hand or acknowledge them with keep-string lines:\n  " + "\n  ".join(found_in_strings))
    for rel, text in plans.items():
        tree.write(rel, text, "identifiers")


# --------------------------------------------------------------------------- preflight


def preflight(tree, mapping, files, allow_unmapped):
    problems = []
    code_words = Counter()
    where = defaultdict(set)
    for rel in files:
        if not rel.endswith(CXX_EXT):
            continue
        try:
            for w in cxx_lexer.identifiers(tree.read(rel), rel, kinds=("code",)):
                code_words[w] += 1
                where[w].add(rel)
        except cxx_lexer.LexError as e:
            problems.append(f"cannot lex {e}")
    for old, new in sorted(mapping.idents.items()):
        if code_words[old] and code_words[new]:
            problems.append(f"{old} -> {new}: {new} is already a name in the code "
                            f"({', '.join(sorted(where[new])[:4])}); pick another new name")
    found_in_strings = []
    for rel in files:
        if not rel.endswith(CXX_EXT) and any(fnmatch.fnmatch(rel, g) for g in mapping.text_globs):
            rename_in_text(rel, tree.read(rel), mapping.idents, mapping.keep_strings, found_in_strings)
    if found_in_strings:
        problems.append("mapped names inside quoted strings of scripts or documents; rename them by "
                        "hand or acknowledge them with keep-string lines:\n    " + "\n    ".join(found_in_strings))
    unmapped = sorted(w for w in code_words
                      if w not in mapping.idents and w not in mapping.ignore
                      and w not in set(mapping.idents.values())
                      and any(p.search(w) for p in mapping.patterns))
    if unmapped and not allow_unmapped:
        problems.append("designer-style names in the code that the mapping neither renames nor "
                        "ignores (add ident or ignore lines, or pass --allow-unmapped):\n    "
                        + "\n    ".join(f"{w} ({', '.join(sorted(where[w])[:3])})" for w in unmapped))
    return problems


def leftovers(tree, mapping, files):
    """Designer-style names still in the tree, by where they stand."""
    in_code, in_literals, in_text = Counter(), Counter(), Counter()
    olds = set(mapping.idents)
    for rel in files:
        if not tree.exists(rel) or not is_text(rel, tree):
            continue
        text = tree.read(rel)
        if rel.endswith(CXX_EXT):
            for kind, piece in cxx_lexer.segments(text, rel):
                for w in WORD.findall(piece):
                    if w in olds or (any(p.search(w) for p in mapping.patterns) and w not in mapping.ignore
                                     and w not in set(mapping.idents.values())):
                        (in_literals if kind == "literal" else in_code)[(rel, w)] += 1
        elif any(fnmatch.fnmatch(rel, g) for g in mapping.text_globs):
            for w in WORD.findall(text):
                if w in olds:
                    in_text[(rel, w)] += 1
    return in_code, in_literals, in_text


# --------------------------------------------------------------------------- main


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tree", default=".", help="the tree to sweep (default: the current folder)")
    ap.add_argument("--map", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "renames.tsv"))
    ap.add_argument("--dry-run", action="store_true", help="say what would change, change nothing")
    ap.add_argument("--no-format", action="store_true", help="leave clang-format out")
    ap.add_argument("--allow-dirty", action="store_true", help="run on a work tree with uncommitted changes")
    ap.add_argument("--allow-unmapped", action="store_true",
                    help="go on although designer-style names are neither renamed nor ignored")
    args = ap.parse_args()

    try:
        mapping = Mapping(args.map)
        tree = Tree(args.tree, args.dry_run)
        if not tree.exists("CMakeLists.txt") or not tree.exists("app"):
            raise Refusal(f"{tree.root} does not look like the project's root")
        if tree.git and not args.allow_dirty and not args.dry_run:
            status = subprocess.run(["git", "-C", tree.root, "status", "--porcelain"],
                                    capture_output=True, text=True, check=True).stdout
            if status.strip():
                raise Refusal("the work tree has uncommitted changes; commit or stash them first, so "
                              "that the sweep's own change can be reviewed alone (or --allow-dirty)")
        files = tree.files()
        problems = preflight(tree, mapping, files, args.allow_unmapped)
        file_moves, dir_moves, move_problems = plan_moves(tree, mapping, files)
        problems += move_problems
        for path, source in mapping.creates:
            if not os.path.isfile(source):
                problems.append(f"create {path}: the template {source} is missing")
        if problems:
            raise Refusal("\n  ".join(["the tree and the mapping disagree; nothing was changed:"] + problems))

        if args.dry_run:
            for o, n in file_moves:
                tree.log.append(f"move   {o} -> {n}")
            print("\n".join(tree.log))
            print(f"dry run: {len(file_moves)} file moves planned; the edits follow from them")
            return 0

        # 2. moves
        for o, n in file_moves:
            tree.move(o, n)
        for d, _ in dir_moves:
            if os.path.isdir(tree.path(d)) and not os.listdir(tree.path(d)):
                os.rmdir(tree.path(d))
        old_location = {n: o for o, n in file_moves}
        # 3. new files and CMake edits
        for path, source in mapping.creates:
            if not tree.exists(path):
                os.makedirs(os.path.dirname(tree.path(path)), exist_ok=True)
                shutil.copyfile(source, tree.path(path))
                if tree.git:
                    subprocess.run(["git", "-C", tree.root, "add", path], check=True)
                tree.log.append(f"create {path}")
        files = tree.files()
        # 4. paths (before the CMake edits, which move lines whose names must be final)
        rewrite_paths(tree, files, file_moves, dir_moves, old_location)
        apply_cmake_edits(tree, mapping)
        # 5. identifiers
        counts = Counter()
        rename_identifiers(tree, files, mapping, counts)
        # 6. clang-format
        cxx = sorted(r for r in tree.touched | {n for _, n in file_moves} if r.endswith(CXX_EXT))
        if cxx and not args.no_format:
            if shutil.which("clang-format") is None:
                raise Refusal("clang-format not found: run it on the touched files by hand")
            for k in range(0, len(cxx), 50):
                subprocess.run(["clang-format", "-i"] + cxx[k : k + 50], cwd=tree.root, check=True)

        print("\n".join(tree.log))
        renamed = {w: c for w, c in counts.items() if c}
        if renamed:
            print(f"identifiers renamed in C++ ({sum(renamed.values())} uses):")
            for w in sorted(renamed):
                print(f"  {renamed[w]:4}  {w} -> {mapping.idents[w]}")
        print(f"{len(file_moves)} files moved, {len(tree.touched)} files edited")

        # 7. what is left
        in_code, in_literals, in_text = leftovers(tree, mapping, tree.files())
        if in_code or in_text:
            print("LEFT in code, comments or documents (check by hand):")
            for (rel, w), c in sorted({**in_code, **in_text}.items()):
                print(f"  {rel}: {w} x{c}")
        # File names and CMake lists a later branch may have added beyond what the mapping knows.
        odd_paths = [f for f in tree.files() if re.search(r"(?i)form1|^tests/windows?/", f)]
        for src, target, _ in mapping.cmake_blocks:
            names = {target, mapping.idents.get(target, target)}
            if tree.exists(src) and any(re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(n), tree.read(src)) for n in names):
                odd_paths.append(f"{src} still names {'/'.join(sorted(names))} (a statement the block move left behind)")
        if odd_paths:
            print("LEFT file names or CMake lines (check by hand):")
            for f in odd_paths:
                print(f"  {f}")
        if in_literals:
            print("kept in C++ literals (stored or sent texts, never renamed):")
            for (rel, w), c in sorted(in_literals.items()):
                print(f"  {rel}: {w} x{c}")
        return 0
    except Refusal as e:
        print(f"sweep: REFUSED: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
