#!/usr/bin/env python3
"""The boot as a user feels it, the guard beside the same image without it: booted side by side
under QEMU (TCG) with the boot test's machines, several boots of each in turns, and printed as a
Markdown table of medians with their spread (and the raw figures as JSON).

    boot_bench.py --package vesto_*.deb --guard vestogate --work DIR [--boots 3] [--json FILE]

The machines, each on a disk of the same base system with the package installed:
  guard       the unit enabled: QEMU's start to the guard's picture; the right password to login:;
              `systemctl reboot` to the guard again; the third wrong entry to the guard again
  disabled    the unit disabled: QEMU's start to login: (the serial console's prompt)
  true-unit   the unit's program and its console work replaced by `true`, ordering kept: its end
              to the getty's start, against the guard's acceptance to the same
  no-drm      the card's driver kept out (modprobe.blacklist=bochs): the guard's start to its
              console line, against the guard machine's (the wait for a display device)
"""
import argparse
import json
import math
import os
import re
import shutil
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "boot"))
import machine  # noqa: E402
import pictures  # noqa: E402

NO_PLYMOUTH = "plymouth.enable=0"
BOOT_LIMIT = 200  # seconds, TCG on a machine shared with other work
SCREEN_POLL = 0.2  # seconds between screen dumps while a picture is awaited


def disable_unit(tree):
    os.remove(os.path.join(tree, "etc/systemd/system/multi-user.target.wants/vestogate.service"))


def true_in_place(tree):
    """vestogate.service keeps its ordering and its type, but runs `true` and nothing around it,
    on no terminal."""
    machine.write_guest_file(tree, "/etc/systemd/system/vestogate.service.d/zz-true.conf",
                             "[Service]\nExecStartPre=\nExecStart=\nExecStart=/bin/true\n"
                             "ExecStartPost=\nStandardInput=null\nStandardOutput=journal\n"
                             "StandardError=journal\nTTYPath=\nTTYReset=no\nTTYVHangup=no\n")


def wait_picture(vm, shows, timeout=BOOT_LIMIT):
    """Seconds on the host's clock (monotonic) when the screen first shows `shows`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if shows(vm.screen()):
            return time.monotonic()
        time.sleep(SCREEN_POLL)
    raise machine.BootTestError("%s: the guard's picture never came (%s)" % (vm.name, vm.work))


def stamps(vm, units):
    """The guest's monotonic stamps (seconds) of `units`: {unit: {property: seconds}}."""
    found = {}
    for unit in units:
        out, _ = vm.shell("systemctl show -p InactiveExitTimestampMonotonic -p "
                          "ExecMainStartTimestampMonotonic -p ExecMainExitTimestampMonotonic %s" % unit)
        found[unit] = {key: int(value) / 1e6 for key, value in
                       re.findall(r"^(\w+)=(\d+)$", out, re.M)}
    return found


def journal_stamp(vm, identifier, pattern):
    """The guest's monotonic stamp (seconds) of the first line of `identifier` in this boot's
    journal that matches `pattern`, or None."""
    out, _ = vm.shell("journalctl -b 0 -t %s -o short-monotonic --no-hostname | cat" % identifier)
    for line in out.split("\n"):
        found = re.match(r"\[\s*(\d+\.\d+)\]\s.*?%s" % pattern, line)
        if found:
            return float(found.group(1))
    return None


class Run:
    """One machine's boot and its figures, named as the table names them."""

    def __init__(self, kind, turn, figures, log):
        self.kind, self.turn, self.figures, self.log = kind, turn, figures, log

    def put(self, what, seconds):
        self.figures.setdefault(what, []).append(seconds)
        self.log("%s turn %d: %s %.2f s" % (self.kind, self.turn, what, seconds))


def run_guard(run, disk, expect):
    vm = machine.Machine("guard-%d" % run.turn, *disk, display="std", append=NO_PLYMOUTH,
                         log=run.log)
    try:
        run.put("picture", wait_picture(vm, expect.shows_panel) - vm.started)
        vm.type_text("ABC")
        mark = vm.serial_mark()
        typed = time.monotonic()
        vm.send_keys(["ret"])
        vm.wait_serial(r"login: ?$", mark, 90)
        run.put("enter to login", time.monotonic() - typed)
        vm.login_on_serial(mark)
        units = stamps(vm, ["vestogate.service", "vestogate-let-in.service", "getty@tty1.service",
                            "serial-getty@ttyS0.service"])
        accepted = journal_stamp(vm, "vestogate", "accepted")
        run.put("accepted to guard exit",
                units["vestogate.service"]["ExecMainExitTimestampMonotonic"] - accepted)
        run.put("guard exit to let-in exit",
                units["vestogate-let-in.service"]["ExecMainExitTimestampMonotonic"]
                - units["vestogate.service"]["ExecMainExitTimestampMonotonic"])
        run.put("accepted to serial getty",
                units["serial-getty@ttyS0.service"]["ExecMainStartTimestampMonotonic"] - accepted)
        consoles = journal_stamp(vm, "vestogate", "consoles: ")
        guard_start = units["vestogate.service"].get("ExecMainStartTimestampMonotonic")
        run.put("accepted to getty", units["getty@tty1.service"]["ExecMainStartTimestampMonotonic"]
                - accepted)
        run.put("unit start to guard start",
                guard_start - units["vestogate.service"]["InactiveExitTimestampMonotonic"])
        run.put("guard start to consoles line", consoles - guard_start)

        asked = time.monotonic()
        vm.reboot()  # the kernel's last line, then the old picture gone
        run.put("reboot cycle", wait_picture(vm, expect.shows_panel) - asked)

        vm.type_text("QWERTY\rSECRET\rABCD")
        mark = vm.serial_mark()
        denied = time.monotonic()
        vm.send_keys(["ret"])
        vm.wait_restart(mark, 180)
        run.put("denial cycle", wait_picture(vm, expect.shows_panel) - denied)
    finally:
        vm.close()


def run_disabled(run, disk, expect):
    vm = machine.Machine("disabled-%d" % run.turn, *disk, display="std", append=NO_PLYMOUTH,
                         log=run.log)
    try:
        vm.wait_serial(r"login: ?$", 0, BOOT_LIMIT)
        run.put("login", vm.elapsed())
    finally:
        vm.close()


def run_true_unit(run, disk, expect):
    vm = machine.Machine("true-unit-%d" % run.turn, *disk, display="std", append=NO_PLYMOUTH,
                         log=run.log)
    try:
        vm.wait_serial(r"login: ?$", 0, BOOT_LIMIT)
        run.put("login", vm.elapsed())
        vm.login_on_serial(0)
        units = stamps(vm, ["vestogate.service", "getty@tty1.service", "serial-getty@ttyS0.service"])
        run.put("unit end to serial getty",
                units["serial-getty@ttyS0.service"]["ExecMainStartTimestampMonotonic"]
                - units["vestogate.service"]["ExecMainExitTimestampMonotonic"])
        run.put("unit end to getty", units["getty@tty1.service"]["ExecMainStartTimestampMonotonic"]
                - units["vestogate.service"]["ExecMainExitTimestampMonotonic"])
    finally:
        vm.close()


def run_no_drm(run, disk, expect):
    vm = machine.Machine("no-drm-%d" % run.turn, *disk, display="std",
                         append=NO_PLYMOUTH + " modprobe.blacklist=bochs", log=run.log)
    try:
        run.put("picture", wait_picture(vm, expect.on_text_console().shows_panel) - vm.started)
        mark = vm.serial_mark()
        vm.type_text("ABC\r")
        vm.wait_serial(r"login: ?$", mark, 90)
        vm.login_on_serial(mark)
        units = stamps(vm, ["vestogate.service"])
        consoles = journal_stamp(vm, "vestogate", "consoles: ")
        guard_start = units["vestogate.service"]["ExecMainStartTimestampMonotonic"]
        run.put("unit start to guard start",
                guard_start - units["vestogate.service"]["InactiveExitTimestampMonotonic"])
        run.put("guard start to consoles line", consoles - guard_start)
        out, _ = vm.shell("ls /dev/dri 2>/dev/null | wc -l")
        if out.strip() != "0":
            raise machine.BootTestError("no-drm had a DRM device: " + out)
    finally:
        vm.close()


RUNNERS = {"guard": run_guard, "disabled": run_disabled, "true-unit": run_true_unit,
           "no-drm": run_no_drm}


def spread(values):
    if not values:
        return "–"
    return "%.2f s (%.2f – %.2f, %d)" % (statistics.median(values), min(values), max(values),
                                         len(values))


def median(figures, kind, what):
    values = figures.get(kind, {}).get(what, [])
    return statistics.median(values) if values else float("nan")


def table(figures):
    """The Markdown table: each figure beside the one it is compared with, and the goal."""
    def row(what, ours, theirs, limit, goal):
        mine, other = median(figures, *ours), median(figures, *theirs)
        difference = mine - other
        if math.isnan(difference):  # a machine of the pair not booted (--only)
            shown, verdict = "–", "not measured"
        else:
            shown = "%+.2f s" % difference
            verdict = "met" if difference <= limit else "**missed**"
        return "| %s | %s | %s | %s | %s | %s |" % (
            what, spread(figures.get(ours[0], {}).get(ours[1], [])),
            spread(figures.get(theirs[0], {}).get(theirs[1], [])), shown, goal, verdict)
    lines = ["| what | with the guard | against | difference of medians | goal | |",
             "|---|---:|---:|---:|---|---|",
             row("QEMU's start to the guard's picture, against login: with the unit disabled",
                 ("guard", "picture"), ("disabled", "login"), 0.0, "never later"),
             row("the guard's acceptance to getty@tty1's start, against a `true` unit's end to the same",
                 ("guard", "accepted to getty"), ("true-unit", "unit end to getty"), 0.3,
                 "at most 0.3 s more"),
             row("the third wrong entry to the guard again, against `systemctl reboot` to the guard again",
                 ("guard", "denial cycle"), ("guard", "reboot cycle"), 1.0, "at most 1 s more"),
             row("no DRM device: the guard's start to its console line, against the same with a card",
                 ("no-drm", "guard start to consoles line"), ("guard", "guard start to consoles line"),
                 1.0, "at most 1 s more")]
    lines.append("")
    lines.append("| other figures | median (lowest – highest, boots) |")
    lines.append("|---|---:|")
    for kind, what, words in [
            ("guard", "enter to login", "the right password's Enter to login: on the serial console (host's clock)"),
            ("guard", "accepted to guard exit", "the guard's acceptance to its exit (the guest's clock, as all below)"),
            ("guard", "guard exit to let-in exit", "the guard's exit to the gate's pass"),
            ("guard", "accepted to serial getty", "the guard's acceptance to serial-getty@ttyS0's start"),
            ("true-unit", "unit end to serial getty", "`true`'s end to serial-getty@ttyS0's start"),
            ("true-unit", "login", "`true` in the guard's place: QEMU's start to login:"),
            ("guard", "unit start to guard start", "the unit's start to the guard's (plymouth, the console)"),
            ("no-drm", "unit start to guard start", "the same, no DRM device"),
            ("no-drm", "picture", "no DRM device: QEMU's start to the guard's picture")]:
        lines.append("| %s | %s |" % (words, spread(figures.get(kind, {}).get(what, []))))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--package", required=True)
    parser.add_argument("--guard", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--boots", type=int, default=3)
    parser.add_argument("--at-once", type=int, default=3)
    parser.add_argument("--only", nargs="*", choices=sorted(RUNNERS))
    parser.add_argument("--json")
    options = parser.parse_args()
    if os.geteuid() != 0 or shutil.which("qemu-system-x86_64") is None:
        print("boot_bench: needs root and qemu-system-x86_64", file=sys.stderr)
        return 77

    lock = threading.Lock()

    def log(text):
        with lock:
            print(text, file=sys.stderr, flush=True)

    package = options.package
    if os.path.isdir(package):
        package = os.path.join(package, sorted(n for n in os.listdir(package) if n.endswith(".deb"))[-1])
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    expect = pictures.Expectations(options.guard, exact=True)
    base = machine.base_system(log)
    kinds = options.only or list(RUNNERS)
    disks = {}
    guard_disk = machine.make_disk(base, package, options.work, log, "guard") + (options.work,)
    for kind in kinds:
        if kind == "disabled":
            disks[kind] = machine.make_disk(base, package, options.work, log, kind,
                                            [disable_unit]) + (options.work,)
        elif kind == "true-unit":
            disks[kind] = machine.make_disk(base, package, options.work, log, kind,
                                            [true_in_place]) + (options.work,)
        else:
            disks[kind] = guard_disk

    figures = {}
    failures = []
    at_once = threading.BoundedSemaphore(options.at_once)
    for turn in range(options.boots):
        # Each turn boots every machine side by side; the order they start in turns round.
        order = kinds[turn % len(kinds):] + kinds[:turn % len(kinds)]

        def boot(kind, turn=turn):
            with at_once:
                try:
                    RUNNERS[kind](Run(kind, turn, figures.setdefault(kind, {}), log), disks[kind],
                                  expect)
                except Exception as error:  # the figure is missing; the others still count
                    failures.append("%s turn %d: %s" % (kind, turn, error))
                    log("FAILED %s turn %d: %s" % (kind, turn, error))
        threads = [threading.Thread(target=boot, args=(kind,)) for kind in order]
        for thread in threads:
            thread.start()
            time.sleep(0.5)
        for thread in threads:
            thread.join()
        for name in os.listdir(options.work):  # the turn's overlays and screen dumps
            path = os.path.join(options.work, name)
            if os.path.isdir(path):
                shutil.rmtree(path, ignore_errors=True)

    if options.json:
        with open(options.json, "w") as out:
            json.dump({"figures": figures, "failures": failures}, out, indent=1)
    print(table(figures))
    for failure in failures:
        print("\nfailed: " + failure.split("\n")[0])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
