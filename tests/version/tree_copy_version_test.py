"""The version a copy of the tree builds: the plain project version without git (a tarball, a
`git archive`) and inside someone else's repository; the checkout's commit once the copy is a git
checkout of its own, read again at every build without a new configure run and rewritten only
when it changed; and the version for tests, which takes x.y.z and nothing else."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from tree_version import SOURCE_DIR, head_commit, project_version  # noqa: E402

VERSION = project_version()
GIT = ["git", "-c", "user.name=Desk", "-c", "user.email=desk@localhost", "-c", "init.defaultBranch=main",
       "-c", "commit.gpgsign=false"]


def copy_tree(destination):
    """The tree's files as a tarball would hold them: what git tracks or would track, no .git."""
    if head_commit() is None:
        # The tree is itself such a copy: all but its builds.
        shutil.copytree(SOURCE_DIR, destination, symlinks=True,
                        ignore=shutil.ignore_patterns("build*", ".git", ".cache", ".ccache", "__pycache__"))
        return
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=SOURCE_DIR,
                            capture_output=True, check=True).stdout.split(b"\0")
    for name in filter(None, (n.decode() for n in listed)):
        source = os.path.join(SOURCE_DIR, name)
        if os.path.isfile(source):
            os.makedirs(os.path.join(destination, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(source, os.path.join(destination, name))


def git(tree, *args):
    return subprocess.run([*GIT, *args], cwd=tree, capture_output=True, text=True, check=True).stdout.strip()


def configure(tree, build, *options):
    return subprocess.run(["cmake", "-S", tree, "-B", build, "-DROOMCARD_WITH_GUI=OFF", *options],
                          capture_output=True, text=True, timeout=240)


def build(build_dir):
    done = subprocess.run(["cmake", "--build", build_dir, "--target", "roomcard_base", "-j", "2"],
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError("the build failed:\n" + done.stdout + done.stderr)


def written_texts(build_dir):
    """The version text of each of the three written files."""
    folder = os.path.join(build_dir, "program_version")
    patterns = {"program_version_text.h": r'^#define ROOMCARD_VERSION_TEXT "(.*)"$',
                "program_version_text.nsh": r'^!define VERSION_TEXT "(.*)"$',
                "program_version_cpack.cmake": r'^set\(CPACK_PACKAGE_VERSION "(.*)"\)$'}
    texts = {}
    for name, pattern in patterns.items():
        with open(os.path.join(folder, name)) as f:
            texts[name] = re.search(pattern, f.read(), re.M).group(1)
    return texts


def library(build_dir):
    return os.path.join(build_dir, "base", "libroomcard_base.a")


class TreeCopyVersion(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-version-")
        self.addCleanup(self.tmp.cleanup)

    def path(self, *parts):
        return os.path.join(self.tmp.name, *parts)

    def assert_texts(self, build_dir, text):
        self.assertEqual(written_texts(build_dir), dict.fromkeys(written_texts(build_dir), text))

    def test_a_copy_that_is_no_checkout_of_its_own_builds_the_plain_version(self):
        # Unpacked alone, and unpacked inside another repository whose commit is none of its own.
        os.makedirs(self.path("outer"))
        git(self.path("outer"), "init", "-q")
        git(self.path("outer"), "commit", "-q", "--allow-empty", "-m", "elsewhere")
        for tree in (self.path("alone"), self.path("outer", "tree")):
            with self.subTest(tree=tree):
                copy_tree(tree)
                done = configure(tree, os.path.join(tree, "build"))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assert_texts(os.path.join(tree, "build"), VERSION)
                build(os.path.join(tree, "build"))
                with open(library(os.path.join(tree, "build")), "rb") as f:
                    compiled = f.read()
                self.assertIn(VERSION.encode() + b"\0", compiled)
                self.assertIsNone(re.search(re.escape(VERSION.encode()) + rb"\+g", compiled))

    def test_a_checkout_tells_its_commit_also_after_a_commit_without_configure(self):
        tree, build_dir = self.path("tree"), self.path("build")
        copy_tree(tree)
        git(tree, "init", "-q")
        git(tree, "add", "-A")
        git(tree, "commit", "-q", "-m", "first")
        done = configure(tree, build_dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        first = "%s+g%s" % (VERSION, git(tree, "rev-parse", "--short", "HEAD"))
        self.assert_texts(build_dir, first)
        build(build_dir)
        with open(library(build_dir), "rb") as f:
            self.assertIn(first.encode() + b"\0", f.read())

        # A build with no new commit touches neither the text nor what was compiled from it.
        header = os.path.join(build_dir, "program_version", "program_version_text.h")
        before = (os.stat(header).st_mtime_ns, os.stat(library(build_dir)).st_mtime_ns)
        build(build_dir)
        self.assertEqual((os.stat(header).st_mtime_ns, os.stat(library(build_dir)).st_mtime_ns), before)

        git(tree, "commit", "-q", "--allow-empty", "-m", "second")
        second = "%s+g%s" % (VERSION, git(tree, "rev-parse", "--short", "HEAD"))
        self.assertNotEqual(second, first)
        build(build_dir)
        self.assert_texts(build_dir, second)
        with open(library(build_dir), "rb") as f:
            compiled = f.read()
        self.assertIn(second.encode() + b"\0", compiled)
        self.assertNotIn(first.encode(), compiled)

    def test_the_version_for_tests_takes_numbers_only(self):
        tree = self.path("tree")
        copy_tree(tree)
        cases = [("1.0.9", 0, "1.0.9"), ("0.9.12", 0, "0.9.12"),
                 ("1.0", 1, None), ("1.0.9+g1234567", 1, None), ("v1.0.9", 1, None), ("1.0.9.0", 1, None)]
        for given, code, text in cases:
            with self.subTest(version=given):
                build_dir = self.path("build-" + given)
                done = configure(tree, build_dir, "-DROOMCARD_VERSION_FOR_TESTS=" + given)
                self.assertEqual(done.returncode, code, done.stderr)
                if text:
                    self.assert_texts(build_dir, text)
                else:
                    self.assertIn('must be x.y.z in numbers, not "%s"' % given, done.stderr)


if __name__ == "__main__":
    unittest.main()
