"""The version a build of this tree must tell: the project's x.y.z from the top CMakeLists.txt,
with +g and the short commit when the tree is a git checkout (1.1.0+g467ff87), else plain."""

import os
import re
import subprocess

SOURCE_DIR = os.environ.get("ROOMCARD_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")


def project_version(source_dir=SOURCE_DIR):
    with open(os.path.join(source_dir, "CMakeLists.txt")) as f:
        match = re.search(r"^project\(roomcard_bridge\b[^)]*\bVERSION (\d+\.\d+\.\d+)\)", f.read(), re.M)
    assert match, "no project version in CMakeLists.txt"
    return match.group(1)


def head_commit(source_dir=SOURCE_DIR):
    """The full name of the checkout's commit, or None when the tree is no git checkout of its own."""
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=source_dir, capture_output=True, text=True)
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(source_dir):
        return None
    return subprocess.run(["git", "rev-parse", "HEAD"], cwd=source_dir, capture_output=True, text=True,
                          check=True).stdout.strip()


def check_tree_version(text, source_dir=SOURCE_DIR, version=None):
    """Raises AssertionError unless `text` is the version a build of the tree tells now."""
    version = version or project_version(source_dir)
    commit = head_commit(source_dir)
    if commit is None:
        if text != version:
            raise AssertionError("%r is not the plain version %s of a tree without git" % (text, version))
        return
    match = re.fullmatch(re.escape(version) + r"\+g([0-9a-f]{7,40})", text)
    if not match or not commit.startswith(match.group(1)):
        raise AssertionError("%r is not %s+g and the short name of the checkout's commit %s" % (text, version, commit))
