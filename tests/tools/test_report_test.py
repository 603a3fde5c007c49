#!/usr/bin/env python3
"""tools/test's report on JUnit files as ctest writes them: the counts of each preset, the skipped
tests with the reason each gave, the tests that failed or did not run, and the status."""
import os
import subprocess
import sys
import tempfile
import unittest

REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "test_report.py")


def case(name, status="run", inner=""):
    return ('<testcase name="%s" classname="%s" time="0.1" status="%s">%s</testcase>'
            % (name, name, status, inner))


GTEST_SKIP = case("GuardJournal.Logged", "notrun",
                  '<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/><system-out>[ RUN      ] '
                  'GuardJournal.Logged\n/src/guard_journal_test.cpp:44: Skipped\nno user and mount '
                  'namespace here: status 1: unshare failed\n\n[  SKIPPED ] GuardJournal.Logged'
                  '</system-out>')
SCRIPT_SKIP = case("BootTest.Booted", "notrun",
                   '<skipped message="SKIP_RETURN_CODE=77"/><system-out>SKIP: the boot test needs '
                   'qemu-img, which this machine lacks\n</system-out>')
PLAIN_SKIP = case("TryGuard.Starts", "notrun",
                  '<skipped message="SKIP_RETURN_CODE=77"/><system-out>try-guard: the guest\'s disk '
                  'is made as root\n\n</system-out>')
FAILURE = case("Terminal.Raw", "fail", '<failure message="Failed"/><system-out>x</system-out>')
NOT_RUN = case("Package.Lints", "notrun", '<skipped message="Fixture dependency failed"/>')


def junit(*cases):
    return '<?xml version="1.0"?><testsuite tests="%d">%s</testsuite>' % (len(cases), "".join(cases))


class Report(unittest.TestCase):
    def run_report(self, presets):
        with tempfile.TemporaryDirectory() as folder:
            arguments = []
            for preset, content in presets:
                if content.startswith("!"):
                    arguments.append(preset + "=" + content)
                    continue
                path = os.path.join(folder, preset + ".xml")
                with open(path, "w") as out:
                    out.write(content)
                arguments.append(preset + "=" + path)
            run = subprocess.run([sys.executable, REPORT] + arguments, stdout=subprocess.PIPE,
                                 universal_newlines=True)
            return run.returncode, run.stdout

    def test_skips_are_listed_with_their_reasons_and_pass(self):
        status, text = self.run_report([("debug-linux", junit(case("A.B"), GTEST_SKIP, SCRIPT_SKIP,
                                                                 PLAIN_SKIP))])
        self.assertEqual(status, 0, text)
        self.assertIn("debug-linux  1 passed, 0 failed, 3 skipped, 0 not run", text)
        self.assertIn("debug-linux: GuardJournal.Logged: no user and mount namespace here: "
                      "status 1: unshare failed", text)
        self.assertIn("debug-linux: BootTest.Booted: the boot test needs qemu-img, which this "
                      "machine lacks", text)
        self.assertIn("debug-linux: TryGuard.Starts: try-guard: the guest's disk is made as root", text)
        self.assertTrue(text.rstrip().endswith("tools/test: 1 passed, 0 failed, 3 skipped"), text)

    def test_every_preset_is_reported_and_any_failure_fails(self):
        cases = [
            ("a failed test", [("debug-linux", junit(case("A.B"), FAILURE))], "failed:  Terminal.Raw"),
            ("a test not run", [("debug-linux", junit(NOT_RUN))],
             "not run: Package.Lints (Fixture dependency failed)"),
            ("a preset that did not build", [("debug-linux", junit(case("A.B"))),
                                             ("asan-linux", "!its build failed")],
             "asan-linux   its build failed"),
            ("a preset with no results", [("fuzz-linux", "<testsuite")], "fuzz-linux   no results"),
        ]
        for name, presets, expected in cases:
            with self.subTest(name):
                status, text = self.run_report(presets + [("last", junit(case("C.D")))])
                self.assertEqual(status, 1, text)
                self.assertIn(expected, text)
                self.assertIn("last         1 passed", text)


if __name__ == "__main__":
    unittest.main()
