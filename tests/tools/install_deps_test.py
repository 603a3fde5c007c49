#!/usr/bin/env python3
"""tools/install-deps against stand-ins for dpkg-query, id, sudo and apt-get on a PATH of the
test's own (no package is ever installed): what it installs, through which, and what it says and
ends with where this user cannot install."""
import os
import subprocess
import tempfile
import unittest

INSTALL_DEPS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                            "install-deps")


def write_tool(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as tool:
        tool.write("#!/bin/sh\n" + text + "\n")
    os.chmod(path, 0o755)


class InstallDeps(unittest.TestCase):
    def run_install_deps(self, uid, installed, sudo=None):
        """installed: "all" or "none"; sudo: None (no sudo), "refuses" or "runs"."""
        with tempfile.TemporaryDirectory() as folder:
            tools = os.path.join(folder, "bin")
            os.mkdir(tools)
            for real in ("bash", "grep", "cat", "env"):
                os.symlink(subprocess.check_output(["/bin/sh", "-c", "command -v " + real],
                                                   universal_newlines=True).strip(),
                           os.path.join(tools, real))
            calls = os.path.join(folder, "calls")
            write_tool(tools, "id", '[ "$1" = -u ] && echo %d || echo someone' % uid)
            status = "install ok installed" if installed == "all" else "unknown ok not-installed"
            write_tool(tools, "dpkg-query", "printf '%s'" % status)
            write_tool(tools, "apt-get", 'echo "apt-get $*" >> %s' % calls)
            if sudo == "runs":
                write_tool(tools, "sudo", 'echo "sudo" >> %s; exec "$@"' % calls)
            elif sudo == "refuses":
                write_tool(tools, "sudo", "echo 'sudo: a password is required' >&2; exit 1")
            run = subprocess.run(["/bin/bash", INSTALL_DEPS], env={"PATH": tools},
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, universal_newlines=True)
            made = []
            if os.path.exists(calls):
                with open(calls) as recorded:
                    made = recorded.read().splitlines()
            return run.returncode, run.stderr, made

    def test_what_is_missing_is_installed_as_root_or_through_sudo(self):
        for name, uid, sudo, through_sudo in (("root", 0, None, False), ("a user with sudo", 1000, "runs", True)):
            with self.subTest(name):
                status, said, calls = self.run_install_deps(uid, "none", sudo)
                self.assertEqual(status, 0, said)
                self.assertEqual([call for call in calls if call == "sudo"],
                                 ["sudo", "sudo"] if through_sudo else [])
                installs = [call for call in calls if call.startswith("apt-get") and " install " in call]
                self.assertEqual(len(installs), 1, calls)
                for package in ("build-essential", "cmake", "ninja-build", "libgtest-dev", "git",
                                "xvfb", "tmux", "debhelper", "lintian", "mmdebstrap",
                                "qemu-system-x86", "qemu-utils", "ovmf", "clang-14", "util-linux"):
                    self.assertIn(" " + package, installs[0] + " ")

    def test_nothing_is_done_when_everything_is_there(self):
        status, said, calls = self.run_install_deps(1000, "all", None)
        self.assertEqual((status, said, calls), (0, "", []))

    def test_a_user_who_cannot_install_is_told_what_to_do(self):
        for name, sudo, reason in (("no sudo", None, "this user is not root and there is no sudo"),
                                   ("sudo refused", "refuses", "sudo did not let this user run apt-get")):
            with self.subTest(name):
                status, said, calls = self.run_install_deps(1000, "none", sudo)
                self.assertEqual(status, 1, said)
                self.assertIn(reason, said)
                self.assertIn("missing: build-essential cmake", said)
                self.assertIn("apt-get update && apt-get install --no-install-recommends build-essential", said)
                self.assertIn("adduser someone sudo", said)
                self.assertNotIn("command not found", said)
                self.assertEqual([call for call in calls if "install" in call], [])


if __name__ == "__main__":
    unittest.main()
