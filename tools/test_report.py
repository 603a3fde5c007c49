#!/usr/bin/env python3
"""Reads the JUnit files that ctest wrote for tools/test (--output-junit), one a preset, and prints
what every test run came to: a preset's counts, the tests that failed or did not run, and each
skipped test with its reason (the test's own words: googletest's "Skipped" message, or a line
beginning "SKIP:", else its last line). Ends with status 1 when any test failed or did not run."""
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output):
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            words = [following.strip() for following in lines[index + 1:index + 3]
                     if following.strip() and not following.startswith("[")]
            if words:
                return " ".join(words)
        if line.startswith("SKIP:"):
            return line[len("SKIP:"):].strip()
    said = [line.strip() for line in lines if line.strip()]
    return said[-1] if said else "no reason given"


def read_preset(path):
    """(passed, failed names, skipped (name, reason) pairs, not-run (name, why) pairs)."""
    root = ElementTree.parse(path).getroot()
    passed, failed, skipped, not_run = 0, [], [], []
    for case in root.iter("testcase"):
        name = case.get("name")
        output = "".join(part.text or "" for part in case.iter("system-out"))
        if case.find("failure") is not None or case.find("error") is not None:
            failed.append(name)
        elif case.find("skipped") is not None or case.get("status") == "notrun":
            marker = case.find("skipped")
            message = marker.get("message", "") if marker is not None else ""
            if "SKIP_" in message or "Skipped" in output or "SKIP:" in output:
                skipped.append((name, skip_reason(output)))
            else:
                not_run.append((name, message or "not run"))
        else:
            passed += 1
    return passed, failed, skipped, not_run


def main(arguments):
    """Arguments: PRESET=JUNIT_FILE or PRESET=!WHY for a preset that got no test run."""
    bad = False
    skips = []
    totals = [0, 0, 0]  # passed, failed or not run, skipped
    print("tools/test: results")
    for argument in arguments:
        preset, _, source = argument.partition("=")
        if source.startswith("!"):
            print("  %-12s %s" % (preset, source[1:]))
            bad = True
            continue
        try:
            passed, failed, skipped, not_run = read_preset(source)
        except (OSError, ElementTree.ParseError) as problem:
            print("  %-12s no results to read (%s)" % (preset, problem))
            bad = True
            continue
        print("  %-12s %d passed, %d failed, %d skipped, %d not run"
              % (preset, passed, len(failed), len(skipped), len(not_run)))
        for name in failed:
            print("      failed:  %s" % name)
        for name, why in not_run:
            print("      not run: %s (%s)" % (name, why))
        skips += [(preset, name, why) for name, why in skipped]
        totals[0] += passed
        totals[1] += len(failed) + len(not_run)
        totals[2] += len(skipped)
        bad = bad or bool(failed) or bool(not_run)
    if skips:
        print("tools/test: skipped, and why")
        for preset, name, why in skips:
            print("  %s: %s: %s" % (preset, name, why))
    print("tools/test: %d passed, %d failed, %d skipped" % tuple(totals))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
