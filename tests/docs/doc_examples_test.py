#!/usr/bin/env python3
"""The shell examples of README.md and docs/*.md, as written: each fenced ```sh block runs in a
temporary folder of its own with this build's programs (headless, no display server, no pauses,
HOME and TMPDIR inside the folder) and must end with status 0, printing what the ```output block
after it holds; the blocks that wait for a person, change the machine or run a long tool are
checked by bash -n, the last two also for the paths and tools they name."""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

FENCE = re.compile(r"^( *)```(\S*)(.*)$")
KINDS = {"": "run", "interactive": "syntax", "on-the-machine": "machine", "tool": "tool"}
SHELL_KINDS = ("run", "syntax", "machine", "tool")


class Block:
    def __init__(self, source, line, kind, text):
        self.source, self.line, self.kind, self.text = source, line, kind, text
        self.output = None

    def __str__(self):
        return "%s:%d" % (self.source, self.line)


def read_blocks(path, name):
    """The fenced blocks of one Markdown file, each ```output block given to the block before."""
    with open(path, encoding="utf-8") as markdown:
        lines = markdown.read().split("\n")
    blocks, index = [], 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening or not opening.group(2):
            index += 1
            continue
        indent, language, rest = len(opening.group(1)), opening.group(2), opening.group(3).strip()
        body, index = [], index + 1
        while index < len(lines) and not re.match(r"^ *```\s*$", lines[index]):
            body.append(lines[index][indent:] if lines[index][:indent].strip() == "" else lines[index])
            index += 1
        start = index - len(body)
        index += 1
        text = "\n".join(body) + "\n"
        if language == "output":
            if not blocks or blocks[-1].output is not None:
                raise AssertionError("%s:%d: an output block after no example" % (name, start))
            blocks[-1].output = text
        elif language == "sh":
            if rest not in KINDS:
                raise AssertionError("%s:%d: an sh block of unknown kind %r" % (name, start, rest))
            blocks.append(Block(name, start, KINDS[rest], text))
        elif language == "yaml":  # a configuration tool's input: cloud-init, Ansible
            blocks.append(Block(name, start, "yaml", text))
        else:
            raise AssertionError("%s:%d: a %s block, which nothing checks" % (name, start, language))
    return blocks


def lines_of(text):
    lines = [line.rstrip() for line in text.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


class DocExamples(unittest.TestCase):
    options = None

    @classmethod
    def setUpClass(cls):
        source = cls.options.source
        cls.blocks = []
        for path in [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md"))):
            cls.blocks += read_blocks(path, os.path.relpath(path, source))

    def test_the_readme_has_examples_that_run(self):
        self.assertTrue([block for block in self.blocks
                         if block.source == "README.md" and block.kind == "run"])

    def test_the_examples_run_as_written(self):
        for block in [block for block in self.blocks if block.kind == "run"]:
            with self.subTest(str(block)), tempfile.TemporaryDirectory() as folder:
                run = self.run_example(block, folder)
                self.assertEqual(run.returncode, 0, "%s\n%s%s" % (block.text, run.stdout, run.stderr))
                if block.output is not None:
                    self.assertEqual(lines_of(run.stdout), lines_of(block.output), block.text)

    def run_example(self, block, folder):
        work, home, tmp, bin_folder = (os.path.join(folder, part) for part in ("work", "home", "tmp", "bin"))
        for made in (home, tmp, bin_folder, os.path.join(work, "build", "debug-linux", "guard"),
                     os.path.join(work, "build", "debug-linux", "manager")):
            os.makedirs(made)
        for program, place in ((self.options.guard, "guard"), (self.options.manager, "manager")):
            name = os.path.basename(program)
            os.symlink(program, os.path.join(bin_folder, name))
            os.symlink(program, os.path.join(work, "build", "debug-linux", place, name))
        environment = {"PATH": bin_folder + ":/usr/bin:/bin", "HOME": home, "TMPDIR": tmp,
                       "LANG": "C.UTF-8", "VESTO_DELAY_NS": "0"}
        return subprocess.run(["/bin/bash", "-c", block.text], cwd=work, env=environment,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, universal_newlines=True, timeout=60)

    def test_the_other_examples_are_sound_shell(self):
        for block in [block for block in self.blocks if block.kind in SHELL_KINDS[1:]]:
            with self.subTest(str(block)):
                check = subprocess.run(["/bin/bash", "-n"], input=block.text, stderr=subprocess.PIPE,
                                       universal_newlines=True)
                self.assertEqual(check.returncode, 0, check.stderr)
                self.assertIsNone(block.output, "only examples that run may show their output")

    def test_the_configurations_are_sound_yaml(self):
        for block in [block for block in self.blocks if block.kind == "yaml"]:
            with self.subTest(str(block)):
                self.assertIsInstance(yaml.safe_load(block.text), (dict, list))
                self.assertIsNone(block.output, "only examples that run may show their output")

    def test_the_tools_named_exist(self):
        for block in [block for block in self.blocks if block.kind == "tool"]:
            for line in block.text.splitlines():
                words = [word for word in line.split("#")[0].split() if word != "sudo"]
                if words:
                    with self.subTest("%s: %s" % (block, words[0])):
                        tool = os.path.join(self.options.source, words[0])
                        self.assertTrue(os.path.isfile(tool) and os.access(tool, os.X_OK), tool)

    def test_the_package_paths_named_are_in_the_package(self):
        if not self.options.package:
            self.skipTest("no package given")
        packages = sorted(glob.glob(os.path.join(self.options.package, "*.deb")))
        if not packages or shutil.which("dpkg-deb") is None:
            self.skipTest("no package built in %s" % self.options.package)
        listing = subprocess.run(["dpkg-deb", "-c", packages[-1]], stdout=subprocess.PIPE,
                                 universal_newlines=True, check=True).stdout
        shipped = {line.split()[5].lstrip(".").rstrip("/") for line in listing.splitlines()}
        for block in [block for block in self.blocks if block.kind == "machine"]:
            for path in re.findall(r"(/usr/[^\s'\"]+)", block.text):
                with self.subTest("%s: %s" % (block, path)):
                    self.assertIn(path, shipped)
            for program in re.findall(r"(?:^|sudo )(vesto[a-z-]*)", block.text, re.M):
                with self.subTest("%s: %s" % (block, program)):
                    self.assertIn("/usr/sbin/" + program, shipped)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--guard", required=True)
    parser.add_argument("--manager", required=True)
    parser.add_argument("--package", help="the folder holding the package built")
    options, rest = parser.parse_known_args()
    DocExamples.options = options
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
