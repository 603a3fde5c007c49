#!/usr/bin/env python3
"""The guard on a booted Debian 12 machine: builds (or takes from the cache) a small Debian system,
installs the package under test with a table holding ABC and the unit enabled, and boots it under
qemu-system-x86_64 with TCG in several machines at once, each a case list of its own. Prints one
line per case, a summary, and the timings; exits 0 when every case passed, 1 when one failed and
77 when this machine cannot run the test (no QEMU, not root).

    boot_test.py --package vesto_*.deb --guard vestogate --work DIR [--only NAME ...]
"""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine  # noqa: E402
import pictures  # noqa: E402

SKIP = 77
BOOT_LIMIT = 150  # seconds from QEMU's start to the guard's picture, TCG on a loaded machine
NO_PLYMOUTH = "plymouth.enable=0"


def has_login(serial_text):
    """A login prompt on the serial console (the journal's lines there never end in "login:")."""
    return re.search(r"login: *$", serial_text, re.M) is not None


class Results:
    """The cases and timings of every machine, printed as they come."""

    def __init__(self):
        self.lock = threading.Lock()
        self.cases = []     # (machine, case, passed, detail)
        self.timings = []   # (machine, what, seconds)

    def case(self, vm, name, passed, detail=""):
        with self.lock:
            self.cases.append((vm, name, passed, detail))
            print("%s %s: %s%s" % ("PASS" if passed else "FAIL", vm, name,
                                   "" if passed else " -- " + detail), flush=True)

    def log(self, text):
        print("     " + text, flush=True)

    def timing(self, vm, what, seconds):
        with self.lock:
            self.timings.append((vm, what, seconds))
            print("TIME %s: %s %.1f s" % (vm, what, seconds), flush=True)


class Check:
    """Records one case; a failed expectation fails the case but the machine goes on."""

    def __init__(self, results, vm_name):
        self.results = results
        self.vm_name = vm_name

    def expect(self, name, passed, detail=""):
        self.results.case(self.vm_name, name, bool(passed), detail)
        return bool(passed)


def wait_for_guard(vm, expect, timeout=BOOT_LIMIT):
    """Waits until the screen shows the guard's panel; returns (seconds since start, screen)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        screen = vm.screen()
        if expect.shows_panel(screen):
            return vm.elapsed(), screen
        time.sleep(0.5)
    raise machine.BootTestError("%s: the guard's panel never came (last screen %s)" % (
        vm.name, vm.work))


def check_blocks(check, expect, screen, what, mode=(1280, 800), block=(2, 4), state="panel"):
    """On a 1280 x 800 mode the console display's pixels are blocks of 2 x 4, the picture whole;
    on another `mode` the `block` nearest to the 4:3 shape, the picture centred."""
    if expect.exact:
        check.expect("%s: %d x %d, every pixel a block of %d x %d" % ((what,) + mode + block),
                     screen[:2] == mode and expect.scale_of(screen, state) == block,
                     "%s at %s" % (screen[:2], expect.scale_of(screen, state)))


def settle_and_compare(vm, check, expect, screen, seconds, what):
    """The picture stays as it is for `seconds` while the boot goes on behind the guard: no status
    line, no kernel message, no splash drawn over it."""
    time.sleep(seconds)
    later = vm.screen()
    return check.expect(what, expect.same_picture(later, screen), "the screen changed: %s" % vm.work)


def let_in(vm, results=None, timing=None, keys="ABC\r", type_keys=None):
    """Types `keys` (on the machine's keyboard unless `type_keys` types them elsewhere), waits for
    login: on the serial console, where it logs in as root; with `timing`, records as that how
    long login: took."""
    mark = vm.serial_mark()
    typed_at = time.monotonic()
    (type_keys or vm.type_text)(keys)
    vm.wait_serial(r"login: ?$", mark, 90)
    if timing:
        results.timing(vm.name, timing, time.monotonic() - typed_at)
    vm.login_on_serial(mark)


def after_login_checks(vm, check, boot_label):
    out, _ = vm.shell("systemctl show -p ExecMainStatus -p Result --value vestogate.service")
    check.expect("%s: the unit ended with 0" % boot_label, sorted(out.split()) == ["0", "success"],
                 out)
    out, _ = vm.shell("systemctl show -p ExecMainExitTimestampMonotonic --value vestogate.service;"
                      " for unit in getty@tty1 serial-getty@ttyS0; do"
                      " systemctl show -p ExecMainStartTimestampMonotonic --value $unit; done")
    stamps = [int(word) for word in out.split() if word.isdigit()]
    check.expect("%s: no getty started before the guard let the user in" % boot_label,
                 len(stamps) == 3 and stamps[0] > 0 and all(s > stamps[0] for s in stamps[1:]), out)
    out, _ = vm.shell("grep -c 'login:' /dev/vcs1 || true; cat /sys/class/tty/tty0/active")
    check.expect("%s: login: on tty1, which is still the terminal shown" % boot_label,
                 out.split() == ["1", "tty1"], out)


def unit_wait(vm):
    """Seconds from the unit's start to the guard's own start: its wait for udev, plymouth's quit
    and the console's silence."""
    out, _ = vm.shell("systemctl show -p InactiveExitTimestampMonotonic -p "
                      "ExecMainStartTimestampMonotonic --value vestogate.service")
    stamps = [int(word) for word in out.split() if word.isdigit()]
    return (max(stamps) - min(stamps)) / 1e6 if len(stamps) == 2 else float("nan")


def journal_of(vm, identifier, boot="0"):
    """The lines of `identifier` in the journal of `boot`, as logged."""
    out, _ = vm.shell("journalctl -b %s -t %s -o cat --no-hostname" % (boot, identifier))
    return [line for line in out.split("\n") if line.strip()]


def consoles_lines(vm, boot="0"):
    """The guard's line on the consoles it waits on."""
    return [line for line in journal_of(vm, "vestogate", boot) if line.startswith("consoles: ")]


def display_lines(vm, boot="0"):
    """The guard's lines on its display: why it is not on a card, and the move onto one."""
    return [line for line in journal_of(vm, "vestogate", boot) if line.startswith("console: ")]


def journal_lines(vm, boot="0"):
    """The guard's journal but its lines on the consoles and its display: what it did with the
    entries."""
    lines = [line for line in journal_of(vm, "vestogate", boot)
             if not line.startswith(("consoles: ", "console: "))]
    if not lines:  # what the journal has of the guard instead, for the failure's report
        out, _ = vm.shell("journalctl -b %s -o short-monotonic | grep -i vesto | tail -n 15" % boot)
        vm.log("the journal of boot %s has nothing from vestogate; of vesto:\n%s" % (boot, out))
    return lines


def no_password_text_logged(vm, check, typed):
    """No entry appears in the journal as a word of its own, in any case. A word, so that a hex
    string of the boot's own (an id, a hash) that happens to hold the letters does not count."""
    pattern = "|".join(typed)
    out, _ = vm.shell("journalctl -o cat --no-hostname | grep -c -w -i -E '%s' || true" % pattern)
    found = out.strip()
    if found != "0":  # the lines themselves, for the failure's report
        lines, _ = vm.shell("journalctl -o short-monotonic --no-hostname"
                            " | grep -w -i -E '%s' | head -n 10" % pattern)
        found += "\n" + lines
    check.expect("the journal holds none of the typed entries", found == "0", found)


def machine_standard(args, expect, results):
    """-vga std: the picture, the keys that must change nothing, the let-in; then no table."""
    vm = machine.Machine("std", *args, display="std", append=NO_PLYMOUTH, log=results.log)
    check = Check(results, vm.name)
    try:
        seconds, screen = wait_for_guard(vm, expect)
        results.timing(vm.name, "QEMU start to the guard's picture", seconds)
        check.expect("the guard's picture (-vga std)", expect.is_panel(screen), vm.work)
        check_blocks(check, expect, screen, "-vga std")
        settle_and_compare(vm, check, expect, screen, 8, "nothing is drawn over the picture")
        check.expect("no login: on the serial console while the guard waits",
                     not has_login(vm.serial_text()), vm.serial_text()[-500:])

        for name, keys in [("Alt-F2", ["alt", "f2"]), ("Ctrl-Alt-F2", ["ctrl", "alt", "f2"])]:
            vm.send_keys(keys)
            time.sleep(1.5)
            check.expect("%s changes nothing" % name, expect.same_picture(vm.screen(), screen),
                         vm.work)
        vm.send_keys(["ctrl", "c"])
        time.sleep(1.5)
        check.expect("Ctrl-C is refused with the message",
                     expect.is_break_key(vm.screen(), screen) and
                     "Restarting" not in vm.serial_text(), vm.work)

        # SysRq is off: Alt-SysRq with a letter reaches the guard as Alt and the letter, a key
        # that ends an entry, so these end in the denial; none lets anyone in.
        mark = vm.serial_mark()
        for letter in "keisub":  # SAK, terminate, kill, sync, unmount, reboot
            vm.send_keys(["alt", "sysrq", letter])
        vm.wait_restart(mark, 120)
        _, screen = wait_for_guard(vm, expect)
        check.expect("Alt-SysRq keys let nobody in: refused as entries, then the guard again",
                     not has_login(vm.serial_text(mark)) and expect.is_panel(screen),
                     vm.serial_text(mark)[-500:])

        let_in(vm, results, "the right password to login: on the serial console")
        after_login_checks(vm, check, "let in")
        results.timing(vm.name, "the unit's start to the guard's (plymouth, the console)",
                       unit_wait(vm))
        lines = journal_lines(vm)
        check.expect("the let-in is in the journal by its number",
                     lines == ["attempt 1 of 3 accepted: the user is let in"], "\n".join(lines))
        no_password_text_logged(vm, check, ["ABC"])

        # No table: the notice, a key, the login.
        vm.shell("rm /var/lib/vesto/memryutl/vesto.dat")
        mark = vm.reboot()
        vm.wait_serial(r"vestogate\[\d+\]: no password table found", mark, BOOT_LIMIT)
        time.sleep(2)  # the notice follows the log line
        check.expect("no table: the notice", expect.shows_notice(vm.screen()), vm.work)
        check.expect("no table: no login before the key", not has_login(vm.serial_text(mark)))
        mark = vm.serial_mark()
        vm.type_text("x")
        vm.wait_serial(r"login: ?$", mark, 90)
        vm.login_on_serial(mark)
        lines = journal_lines(vm)
        check.expect("no table: logged, and let in",
                     lines == ["no password table found: the user is let in without a password"],
                     "\n".join(lines))

        # vesto-table sets the table up: refused to anyone but root; as root the manager's
        # first-time setup (keys on standard input with the headless display), then E.
        out, status = vm.shell("setpriv --reuid=nobody --regid=nogroup --clear-groups vesto-table"
                               " </dev/null 2>&1")
        check.expect("vesto-table: refused to anyone but root", status == 1 and "root" in out, out)
        out, status = vm.shell("setpriv --reuid=nobody --regid=nogroup --clear-groups vesto-table"
                               " --version </dev/null 2>&1")
        check.expect("vesto-table --version: the manager's answer, to anyone",
                     status == 0 and out.strip().startswith("vestoadm (vesto) "), out)
        out, status = vm.shell("printf 'XYZ\\r\\rE' | VESTO_VIDEO=headless vesto-table >/dev/null;"
                               " echo $?; stat -c '%a %U' /var/lib/vesto /var/lib/vesto/memryutl"
                               " /var/lib/vesto/memryutl/vesto.dat; od -An -c /var/lib/vesto/memryutl/vesto.dat")
        check.expect("vesto-table: the table made, root's alone",
                     out.split()[:7] == ["0", "700", "root", "700", "root", "600", "root"] and
                     "X   Y   Z" in out, out)
        mark = vm.reboot()
        wait_for_guard(vm, expect)
        mark = vm.serial_mark()
        vm.type_text("XYZ\r")
        vm.wait_serial(r"login: ?$", mark, 90)
        check.expect("the password vesto-table stored lets in", True)

        # Provisioned as a fleet is (docs/fleet.md): the list written to a file, vesto-table
        # --passwords-from it, the file removed; at the next boot the old password is refused
        # and one from the list lets in.
        vm.login_on_serial(mark)
        out, status = vm.shell("printf 'fleet1\\r\\nFLEET2\\n' >/root/passwords &&"
                               " vesto-table --passwords-from /root/passwords 2>&1; echo $?;"
                               " rm /root/passwords; stat -c '%a %U' /var/lib/vesto/memryutl/vesto.dat;"
                               " od -An -c /var/lib/vesto/memryutl/vesto.dat")
        check.expect("vesto-table --passwords-from: the table written from the list, root's alone,"
                     " no password shown",
                     "2 passwords written" in out and out.split("\n")[1:3] == ["0", "600 root"] and
                     "F   L   E   E   T   1" in out and "fleet" not in out.split("\n")[0].lower(),
                     out)
        mark = vm.reboot()
        wait_for_guard(vm, expect)
        let_in(vm, keys="XYZ\rFLEET2\r")
        check.expect("a password of the provisioned list lets in, the replaced one is refused",
                     journal_lines(vm) == ["attempt 1 of 3 refused: no stored password matches",
                                           "attempt 2 of 3 accepted: the user is let in"],
                     "\n".join(journal_lines(vm)))
        no_password_text_logged(vm, check, ["FLEET1", "FLEET2"])
    finally:
        vm.close()


def machine_denial(args, expect, results):
    """Ctrl-Alt-Del reboots into the guard; three wrong entries restart cleanly into the guard."""
    vm = machine.Machine("denial", *args, display="std", append=NO_PLYMOUTH, log=results.log)
    check = Check(results, vm.name)
    try:
        wait_for_guard(vm, expect)
        pressed = vm.serial_mark()
        vm.send_keys(["ctrl", "alt", "delete"])
        vm.wait_restart(pressed, 120)
        _, screen = wait_for_guard(vm, expect)
        check.expect("Ctrl-Alt-Del reboots into the guard", expect.is_panel(screen), vm.work)

        mark = vm.serial_mark()
        denied_at = time.monotonic()
        vm.type_text(pictures.DENIAL_KEYS)
        reset, seen = watch_denial(vm, expect, mark, 180)
        results.timing(vm.name, "the third wrong entry to the guest's reset", reset - denied_at)
        check_denial_screens(vm, check, seen, splash_allowed=False)
        check.expect("no login: between the denial and the reset",
                     not has_login(vm.serial_text(mark)), vm.serial_text(mark)[-500:])
        _, screen = wait_for_guard(vm, expect)
        results.timing(vm.name, "a reboot cycle: the third wrong entry to the guard again",
                       time.monotonic() - denied_at)
        check.expect("after the denial, the guard again", expect.is_panel(screen), vm.work)

        let_in(vm)
        after_login_checks(vm, check, "after the denial")
        out, _ = vm.shell("journalctl -b 0 -o cat | grep -c -i -E 'uncleanly shut down|corrupted' || true;"
                          " ls /var/log/journal/*/ | grep -c '~$' || true")
        check.expect("the boot after the denial shows no unclean shutdown", out.split() == ["0", "0"],
                     out)
        out, _ = vm.shell("journalctl -b -1 -o cat | grep -c -E '^Started .*[Gg]etty' || true;"
                          " journalctl -b -1 -o cat | grep -c -E 'Reached target .*Reboot' || true")
        check.expect("the denied boot started no getty and reached the reboot target",
                     out.split() == ["0", "1"], out)
        lines = journal_lines(vm, "-1")
        check.expect("the denied boot logged each refusal and the denial", lines == [
            "attempt 1 of 3 refused: no stored password matches",
            "attempt 2 of 3 refused: no stored password matches",
            "attempt 3 of 3 refused: no stored password matches",
            "access denied after 3 refused entries: the machine restarts"], "\n".join(lines))
        no_password_text_logged(vm, check, ["QWERTY", "SECRET", "ABCD"])
    finally:
        vm.close()


def machine_plymouth(args, expect, results):
    """virtio-vga with Debian's plymouth and splash: the splash is gone before the guard shows. As
    where a display manager takes the console over from plymouth (gdm conflicts with
    plymouth-quit.service), nothing but the guard quits plymouth."""
    vm = machine.Machine("plymouth", *args, display="virtio",
                         append="splash systemd.mask=plymouth-quit.service", log=results.log)
    check = Check(results, vm.name)
    try:
        seconds, screen = wait_for_guard(vm, expect)
        results.timing(vm.name, "QEMU start to the guard's picture (plymouth, virtio-vga)", seconds)
        check.expect("the guard's picture over plymouth (virtio-vga)", expect.is_panel(screen),
                     vm.work)
        check_blocks(check, expect, screen, "virtio-vga")
        settle_and_compare(vm, check, expect, screen, 8, "neither splash nor status line over it")
        mark = vm.serial_mark()
        vm.type_text("ABC\r")
        check.expect("the guard's keys reach it: the right password lets in",
                     vm.wait_serial(r"login: ?$", mark, 90))
        vm.login_on_serial(mark)
        after_login_checks(vm, check, "with plymouth")
        out, _ = vm.shell("pidof plymouthd || echo none")
        check.expect("plymouth is gone", out.strip() == "none", out)
    finally:
        vm.close()


def machine_no_drm(args, expect, results):
    """No DRM device (the card's driver kept out): the terminal display on tty1's text console."""
    expect = expect.on_text_console()
    vm = machine.Machine("no-drm", *args, display="std",
                         append=NO_PLYMOUTH + " modprobe.blacklist=bochs", log=results.log)
    check = Check(results, vm.name)
    try:
        seconds, screen = wait_for_guard(vm, expect)
        results.timing(vm.name, "QEMU start to the guard (no DRM device)", seconds)
        settle_and_compare(vm, check, expect, screen, 8, "nothing is drawn over the text console")
        let_in(vm)
        after_login_checks(vm, check, "no DRM")
        results.timing(vm.name, "the unit's start to the guard's, no DRM device", unit_wait(vm))
        out, _ = vm.shell("ls /dev/dri 2>/dev/null | wc -l")
        check.expect("the machine really had no DRM device", out.strip() == "0", out)

        # No table: the notice on the text console while the serial line is held too, and one
        # key typed on the virtual terminal, without Enter, lets in.
        vm.shell("rm /var/lib/vesto/memryutl/vesto.dat")
        mark = vm.reboot()
        vm.wait_serial(r"vestogate\[\d+\]: no password table found", mark, BOOT_LIMIT)
        time.sleep(2)  # the notice follows the log line
        mark = vm.serial_mark()
        vm.type_text("x")
        found = True
        try:
            vm.wait_serial(r"login: ?$", mark, 60)
        except machine.BootTestError:
            found = False
        check.expect("no table: one key on the text console lets in, no Enter needed", found,
                     vm.serial_text(mark)[-500:])
    finally:
        vm.close()


def machine_loud(args, expect, results):
    """Without quiet on the kernel command line, systemd shows every unit's status on tty1."""
    vm = machine.Machine("loud", *args, display="std", append=NO_PLYMOUTH, quiet=False,
                         log=results.log)
    check = Check(results, vm.name)
    try:
        seconds, screen = wait_for_guard(vm, expect)
        results.timing(vm.name, "QEMU start to the guard's picture (no quiet)", seconds)
        settle_and_compare(vm, check, expect, screen, 15, "no status line over the picture (no quiet)")
        let_in(vm)
        # systemd's status display, off while the guard waited, is on again as the boot had it.
        out, _ = vm.shell("systemctl show --property=ShowStatus --value")
        check.expect("after the let-in systemd's status display is on again", out.split() == ["yes"],
                     out)
    finally:
        vm.close()


def ssh_banner(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=3) as connection:
            connection.settimeout(3)
            return connection.recv(64).startswith(b"SSH-")
    except OSError:
        return False


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def machine_ssh(args, expect, results):
    """The drop-in holds ssh until the guard lets the user in; without it ssh is not held."""
    port = free_port()
    vm = machine.Machine("ssh", *args, display="std", append=NO_PLYMOUTH, ssh_port=port,
                         log=results.log)
    check = Check(results, vm.name)
    try:
        wait_for_guard(vm, expect)
        check.expect("without the drop-in, ssh answers while the guard waits", ssh_answers(port))
        let_in(vm)
        vm.shell("mkdir -p /etc/systemd/system/ssh.service.d && ln -s /usr/share/vesto/hold-logins.conf"
                 " /etc/systemd/system/ssh.service.d/vestogate.conf && systemctl daemon-reload")
        vm.reboot()
        wait_for_guard(vm, expect)
        time.sleep(20)  # the rest of the boot, ssh's turn included
        check.expect("with the drop-in, ssh does not answer while the guard waits",
                     not ssh_banner(port))
        mark = vm.serial_mark()
        vm.type_text("ABC\r")
        vm.wait_serial(r"login: ?$", mark, 90)
        check.expect("with the drop-in, ssh answers once the guard let the user in", ssh_answers(port))

        # ssh by socket activation, the same drop-in linked for its socket. (A fresh prompt: the
        # journal's lines may have come after the first.)
        time.sleep(2)
        mark = vm.serial_mark()
        vm.type_serial("\r")
        vm.login_on_serial(mark)
        vm.shell("systemctl disable --now ssh.service 2>&1; systemctl enable ssh.socket 2>&1;"
                 " mkdir -p /etc/systemd/system/ssh.socket.d && ln -s /usr/share/vesto/hold-logins.conf"
                 " /etc/systemd/system/ssh.socket.d/vestogate.conf && systemctl daemon-reload")
        vm.reboot()
        wait_for_guard(vm, expect)
        time.sleep(20)
        check.expect("with the drop-in for ssh.socket, ssh does not answer while the guard waits",
                     not ssh_banner(port))
        mark = vm.serial_mark()
        vm.type_text("ABC\r")
        vm.wait_serial(r"login: ?$", mark, 90)
        check.expect("with the drop-in for ssh.socket, ssh answers once the guard let the user in",
                     ssh_answers(port))
    finally:
        vm.close()


# Machines of their own disk: what keeps the guard from running, and the package's life.
SSH_HOLD = "/etc/systemd/system/ssh.service.d/vestogate.conf"  # the README's link
HOLD_LOGINS = "/usr/share/vesto/hold-logins.conf"
CLOSED_LINE = "vesto: logins stay closed: "
# At shutdown, before anything clears it, the text of tty1 on the serial console: what a person
# at the machine read there.
TTY1_AT_SHUTDOWN = """[Unit]
DefaultDependencies=no
Conflicts=shutdown.target
Before=shutdown.target
[Service]
Type=oneshot
RemainAfterExit=yes
ExecStart=/bin/true
ExecStop=/bin/sh -c 'printf "\\\\n@@tty1 %%s @@\\\\n" "$(tr -s " " </dev/vcs1)" >/dev/ttyS0'
[Install]
WantedBy=sysinit.target
"""
# A root shell on the serial console from early in the boot, for the checks made while the guard
# waits; the serial getty, which would share the line, is masked.
SERIAL_SHELL = """[Unit]
After=systemd-journald.socket
[Service]
ExecStart=/bin/bash -c 'echo vesto-test-shell ready; cd /root; exec bash -i'
StandardInput=tty
StandardOutput=tty
TTYPath=/dev/ttyS0
Environment=HOME=/root
Restart=always
[Install]
WantedBy=multi-user.target
"""


def enable_in_guest(tree, name, text):
    machine.write_guest_file(tree, "/etc/systemd/system/" + name, text)
    subprocess.run(["systemctl", "--root=" + tree, "enable", name], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def watch_tty1(tree):
    enable_in_guest(tree, "vesto-test-tty1.service", TTY1_AT_SHUTDOWN)


def hold_ssh(tree):
    machine.link_guest_file(tree, SSH_HOLD, HOLD_LOGINS)


def tty1_at_shutdown(vm, since):
    found = re.findall(r"@@tty1 (.*?) @@", vm.serial_text(since), re.S)
    return found[-1].replace("\r", "").replace("\n", "") if found else ""


def check_closed_boot(vm, check, since, what, line):
    """A boot in which the guard did not let anyone in: no login, the one line on tty1 and in the
    journal, then the restart."""
    vm.wait_restart(since, BOOT_LIMIT + 60)
    text = vm.serial_text(since)
    check.expect("%s: no login: before the restart" % what, not has_login(text), text[-800:])
    check.expect("%s: the journal says why" % what,
                 re.search(r"vestogate-let-in\[\d+\]: logins stay closed: " + re.escape(line), text),
                 text[-1500:])
    screen = tty1_at_shutdown(vm, since)
    check.expect("%s: tty1 says why in one line" % what, (CLOSED_LINE + line) in screen, screen)


def machine_dependency(args, expect, results):
    """/var/lib/vesto on a disk that is not there (nofail, a short device timeout): the guard's
    start job fails on the mount. With the README's ssh hold linked: the recovery as written."""
    guest = args.variant("dependency", [watch_tty1, hold_ssh, lambda tree: open(
        os.path.join(tree, "etc/fstab"), "a").write(
        "/dev/vdb /var/lib/vesto ext4 nofail,x-systemd.device-timeout=3s 0 2\n")], results.log)
    vm = machine.Machine("dependency", *guest, append=NO_PLYMOUTH, log=results.log)
    check = Check(results, vm.name)
    try:
        check_closed_boot(vm, check, 0, "a failed mount", "the guard never ran: a dependency "
                          "failed (var-lib-vesto.mount not up) or it was stopped before it ran; "
                          "restarting")
    finally:
        vm.close()

    # Recovery: the guard masked from the boot loader, then disabled; the drop-in stays linked.
    port = free_port()
    vm = machine.Machine("dependency-masked", *guest, log=results.log, overlay_of=vm,
                         append=NO_PLYMOUTH + " systemd.mask=vestogate.service", ssh_port=port)
    check = Check(results, "dependency")
    try:
        vm.wait_serial(r"login: ?$", 0, BOOT_LIMIT)
        vm.login_on_serial(0)
        check.expect("masked: logins let in, and logged",
                     journal_of(vm, "vestogate-let-in") == ["logins are not held: the guard is masked"],
                     journal_of(vm, "vestogate-let-in"))
        check.expect("masked: ssh with the hold linked answers", ssh_answers(port))
        # As the README says: systemctl disable passes over a masked unit, so the link goes by hand.
        out, status = vm.shell("rm /etc/systemd/system/multi-user.target.wants/vestogate.service"
                               " 2>&1 && sync")
        check.expect("masked: the unit disabled as the README says", status == 0, out)
        mark = vm.serial_mark()
        vm.type_serial("systemctl poweroff\r")
        vm.wait_serial(r"reboot: Power down", mark, 120)
    finally:
        vm.close()
    vm = machine.Machine("dependency-disabled", *guest, log=results.log, overlay_of=vm,
                         append=NO_PLYMOUTH, ssh_port=port)
    try:
        vm.wait_serial(r"login: ?$", 0, BOOT_LIMIT)
        vm.login_on_serial(0)
        check.expect("disabled: logins let in, and logged",
                     journal_of(vm, "vestogate-let-in") == [
                         "logins are not held: the guard is not enabled"],
                     journal_of(vm, "vestogate-let-in"))
        check.expect("disabled: ssh with the hold linked answers", ssh_answers(port))
    finally:
        vm.close()


def machine_no_guard(args, expect, results):
    """The guard's program missing: its unit fails to run it."""
    guest = args.variant("no-guard", [watch_tty1, lambda tree: os.remove(
        os.path.join(tree, "usr/sbin/vestogate"))], results.log)
    vm = machine.Machine("no-guard", *guest, append=NO_PLYMOUTH, log=results.log)
    check = Check(results, vm.name)
    try:
        check_closed_boot(vm, check, 0, "no guard program",
                          "the guard ended with result exit-code, status 203; restarting")
    finally:
        vm.close()


def ssh_answers(port, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if ssh_banner(port):
            return True
        time.sleep(1)
    return False


def next_version(package, work):
    """The package again under a higher version, for an upgrade."""
    tree = os.path.join(work, "next-version")
    subprocess.run(["dpkg-deb", "-R", package, tree], check=True)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control) as text:
        fields = text.read()
    fields = re.sub(r"^Version: (.*)$", r"Version: \1+next1", fields, flags=re.M)
    with open(control, "w") as text:
        text.write(fields)
    built = os.path.join(work, "vesto-next.deb")
    subprocess.run(["dpkg-deb", "-b", "-Zxz", tree, built], check=True, stdout=subprocess.DEVNULL)
    shutil.rmtree(tree)
    return built


def machine_package_life(args, expect, results):
    """dpkg while the guard waits and after it let the user in: a root shell on the serial console
    from the start of the boot; the README's ssh hold linked; a session on tty1."""
    upgrade = next_version(args.package, args[3])

    def packages(tree):
        shutil.copy(args.package, os.path.join(tree, "root", "vesto.deb"))
        shutil.copy(upgrade, os.path.join(tree, "root", "vesto-next.deb"))

    guest = args.variant("package-life", [hold_ssh, packages, lambda tree: (
        enable_in_guest(tree, "vesto-test-shell.service", SERIAL_SHELL),
        # The serial line is the test's shell, not a console for the guard to hold.
        machine.write_guest_file(tree, "/etc/systemd/system/vestogate.service.d/serial-shell.conf",
                                 "[Service]\nEnvironment=VESTO_CONSOLES_SKIPPED=ttyS0\n"),
        subprocess.run(["systemctl", "--root=" + tree, "mask", "serial-getty@ttyS0.service"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))],
        results.log)
    port = free_port()
    vm = machine.Machine("package-life", *guest, append=NO_PLYMOUTH, ssh_port=port,
                         log=results.log)
    check = Check(results, vm.name)

    def still_waiting(what, mark):
        time.sleep(5)
        out, _ = vm.shell("systemctl is-active vestogate.service")
        check.expect("%s while the guard waits: no restart, the guard still waits" % what,
                     "Restarting" not in vm.serial_text(mark) and out.strip() == "activating" and
                     expect.shows_panel(vm.screen()), out + vm.serial_text(mark)[-800:])

    try:
        wait_for_guard(vm, expect)
        vm.root_shell_on_serial(0)
        for what, deb in [("reinstall", "vesto.deb"), ("upgrade", "vesto-next.deb")]:
            mark = vm.serial_mark()
            out, status = vm.shell("dpkg -i /root/%s 2>&1" % deb, timeout=180)
            check.expect("%s while the guard waits: dpkg ends with 0" % what, status == 0, out)
            still_waiting(what, mark)

        vm.type_text("ABC\r")
        out, _ = vm.shell("for i in $(seq 60); do systemctl -q is-active getty@tty1 && break;"
                          " sleep 1; done; systemctl is-active getty@tty1")
        check.expect("after the upgrades, the right password lets in", out.strip() == "active", out)
        check.expect("ssh with the hold answers after the let-in", ssh_answers(port))
        time.sleep(3)
        vm.type_text("root\r")
        time.sleep(3)
        vm.type_text(machine.ROOT_PASSWORD + "\r")
        session, _ = vm.shell("for i in $(seq 30); do pgrep -t tty1 -x bash && break; sleep 1; done")
        sshd, _ = vm.shell("systemctl show -p MainPID --value ssh.service")
        check.expect("a session logged in on tty1", session.strip().isdigit(), session)
        # A display manager is held by its alias, display-manager.service, whatever its name.
        out, _ = vm.shell("printf '[Service]\\nExecStart=/bin/true\\n[Install]\\n"
                          "Alias=display-manager.service\\n' >/etc/systemd/system/vesto-test-dm.service"
                          " && systemctl enable vesto-test-dm.service 2>/dev/null && systemctl daemon-reload"
                          " && systemctl show -p Requires -p After --value vesto-test-dm.service")
        check.expect("a display manager under any name is held at the gate",
                     out.count("vestogate-let-in.service") == 2, out)

        mark = vm.serial_mark()
        out, status = vm.shell("dpkg -i /root/vesto.deb 2>&1; systemctl stop vestogate.service;"
                               " sleep 3", timeout=180)
        later, _ = vm.shell("pgrep -t tty1 -x bash; systemctl show -p MainPID --value ssh.service;"
                            " systemctl is-active vestogate-let-in.service getty@tty1")
        check.expect("an upgrade and a stop of the unit after the let-in: no restart, the tty1 "
                     "session, sshd (the same process) and the gate all run on",
                     status == 0 and "Restarting" not in vm.serial_text(mark) and
                     later.split() == [session.strip(), sshd.strip(), "active", "active"],
                     out + later)
        # Once a boot: a later start runs no guard over the session on tty1.
        later, _ = vm.shell("systemctl start vestogate.service; sleep 3; pgrep -t tty1 -x bash;"
                            " systemctl show -p ConditionResult --value vestogate.service;"
                            " pgrep -x vestogate || echo none")
        check.expect("a later start of the unit runs no guard and leaves the tty1 session",
                     later.split() == [session.strip(), "no", "none"], later)
        check.expect("ssh with the hold answers after the upgrade", ssh_answers(port, 10))

        # Removed while the guard waits, then purged.
        mark = vm.reboot()
        wait_for_guard(vm, expect)
        vm.root_shell_on_serial(mark)
        mark = vm.serial_mark()
        out, status = vm.shell("dpkg -r vesto 2>&1", timeout=180)
        check.expect("remove while the guard waits: dpkg ends with 0 and removes the hold's "
                     "dangling link", status == 0 and
                     ("removing the login hold " + SSH_HOLD) in out, out)
        time.sleep(5)
        check.expect("remove while the guard waits: no restart", "Restarting" not in
                     vm.serial_text(mark), vm.serial_text(mark)[-800:])
        out, status = vm.shell("dpkg -P vesto 2>&1; ls -d /var/lib/vesto 2>&1", timeout=180)
        check.expect("purge: says so, and drive C with the table is gone",
                     "removing drive C, /var/lib/vesto" in out and "No such file" in out, out)
        # The README's link made again, dangling now: it holds nothing.
        vm.shell("mkdir -p %s && ln -s %s %s" % (os.path.dirname(SSH_HOLD), HOLD_LOGINS, SSH_HOLD))
        mark = vm.reboot()
        vm.root_shell_on_serial(mark)
        out, _ = vm.shell("for i in $(seq 60); do systemctl -q is-active getty@tty1 && break;"
                          " sleep 1; done; systemctl is-active getty@tty1")
        check.expect("after the purge, with the hold's link left: getty runs", out.strip() ==
                     "active", out)
        check.expect("after the purge, with the hold's link left: ssh answers", ssh_answers(port))
    finally:
        vm.close()


# Another virtual terminal in front when the guard starts, as a program that took the console
# before it (a kiosk, a display manager on a terminal of its own) leaves it: tty2, switched to
# and waited for with the console's ioctls (the base system has perl, not kbd's chvt).
OTHER_VT_SCRIPT = r"""open(my $console, "+<", "/dev/tty0") or die "tty0: $!\n";
ioctl($console, 0x5606, 2) or die "VT_ACTIVATE: $!\n";
ioctl($console, 0x5607, 2) or die "VT_WAITACTIVE: $!\n";
if (open(my $tty2, ">", "/dev/tty2")) { print $tty2 "tty2, put in front of the guard\n"; }
open(my $active, "<", "/sys/class/tty/tty0/active") or die "tty0/active: $!\n";
print "in front before the guard: ", <$active>;
"""
OTHER_VT_UNIT = """[Unit]
Description=Boot test: another virtual terminal in front as the guard starts
DefaultDependencies=no
After=keyboard-setup.service console-setup.service systemd-vconsole-setup.service
Before=vestogate.service

[Service]
Type=oneshot
RemainAfterExit=yes
ExecStart=/usr/bin/perl /usr/local/lib/vesto-boot-test/other-vt.pl
StandardOutput=journal
"""
OTHER_VT_FILES = {
    "/usr/local/lib/vesto-boot-test/other-vt.pl": OTHER_VT_SCRIPT,
    "/etc/systemd/system/vesto-boot-test-other-vt.service": OTHER_VT_UNIT,
    "/etc/systemd/system/multi-user.target.d/vesto-boot-test-other-vt.conf":
        "[Unit]\nWants=vesto-boot-test-other-vt.service\n",
}


def machine_other_vt(args, expect, results):
    """tty2 in front as the guard starts on tty1: the guard brings tty1 to the front before it
    locks switching, so its panel is what the monitor shows and its keys reach it."""
    vm = machine.Machine("other-vt", *args, display="std", append=NO_PLYMOUTH, log=results.log,
                         extra_files=OTHER_VT_FILES)
    check = Check(results, vm.name)
    try:
        seconds, screen = wait_for_guard(vm, expect)
        results.timing(vm.name, "QEMU start to the guard's picture (tty2 in front before)", seconds)
        check.expect("the guard's picture, though tty2 was in front", expect.is_panel(screen),
                     vm.work)
        check_blocks(check, expect, screen, "tty2 in front before")
        let_in(vm)
        out, _ = vm.shell("journalctl -b 0 -u vesto-boot-test-other-vt -o cat"
                          " | grep '^in front before the guard:'")
        check.expect("tty2 was in front before the guard started",
                     out.strip().endswith("in front before the guard: tty2"), out)
        after_login_checks(vm, check, "tty2 in front before")
        lines = journal_lines(vm)
        check.expect("the guard logged the let-in alone (the console display, tty1 in front)",
                     lines == ["attempt 1 of 3 accepted: the user is let in"], "\n".join(lines))
    finally:
        vm.close()


# Test only, written into the stalled-journal machine's disk: journald stopped and its syslog
# socket filled before the guard starts (a logger behind the full queue must then wait: its status
# is timeout's 124), and let go on once the guard has ended, noting that it was still stopped.
JOURNAL_STALL_SCRIPT = """#!/bin/sh
proof=/run/vesto-journal-stall
journald=$(systemctl show -p MainPID --value systemd-journald.service)
case "$1" in
stop)
  kill -STOP "$journald"
  for filler in 1 2 3 4; do
    yes filler | head -n 2000 | timeout 2 logger -t stall-filler
  done
  timeout 3 logger -t stall-probe "behind the full queue"
  echo "probe $? queue $(cat /proc/sys/net/unix/max_dgram_qlen)" > $proof ;;
resume)
  echo "journald $(sed 's/^.*) \\(.\\).*$/\\1/' /proc/$journald/stat) at the guard's end" >> $proof
  kill -CONT "$journald" ;;
esac
"""
JOURNAL_STALL_UNIT = """[Unit]
Description=Test only: journald stopped, its syslog socket full
DefaultDependencies=no
After=systemd-journald.service systemd-journald-dev-log.socket local-fs.target
After=keyboard-setup.service console-setup.service systemd-udev-trigger.service
[Service]
Type=oneshot
RemainAfterExit=yes
StandardOutput=null
StandardError=null
ExecStart=/bin/sh /usr/local/lib/vesto-test/journal-stall stop
"""
JOURNAL_RESUME_UNIT = """[Unit]
Description=Test only: journald let go on once the guard has ended
DefaultDependencies=no
After=vestogate.service
[Service]
Type=oneshot
StandardOutput=null
StandardError=null
ExecStart=/bin/sh /usr/local/lib/vesto-test/journal-stall resume
"""
JOURNAL_STALL_FILES = {
    "/usr/local/lib/vesto-test/journal-stall": JOURNAL_STALL_SCRIPT,
    "/etc/systemd/system/vesto-test-journal-stall.service": JOURNAL_STALL_UNIT,
    "/etc/systemd/system/vesto-test-journal-resume.service": JOURNAL_RESUME_UNIT,
    "/etc/systemd/system/vestogate.service.d/test-journal-stall.conf":
        "[Unit]\nWants=vesto-test-journal-stall.service vesto-test-journal-resume.service\n"
        "After=vesto-test-journal-stall.service\n",
    # A stopped journald must not be restarted by its watchdog while the guard runs.
    "/etc/systemd/system/systemd-journald.service.d/test-no-watchdog.conf":
        "[Service]\nWatchdogSec=0\n",
}


def machine_stalled_journal(args, expect, results):
    """journald stopped and /dev/log full before the guard starts: the right password lets in."""
    vm = machine.Machine("stalled-journal", *args, display="std", append=NO_PLYMOUTH,
                         log=results.log, extra_files=JOURNAL_STALL_FILES)
    check = Check(results, vm.name)
    try:
        seconds, screen = wait_for_guard(vm, expect, BOOT_LIMIT + 60)
        results.timing(vm.name, "QEMU start to the guard's picture", seconds)
        check.expect("the guard's picture with the journal stalled", expect.is_panel(screen), vm.work)
        let_in(vm, results, "the right password to login: on the serial console")
        out, _ = vm.shell("cat /run/vesto-journal-stall")
        words = out.split()
        check.expect("the journal was stalled: a syslog sender waited behind its full socket",
                     words[:2] == ["probe", "124"], out)
        check.expect("journald was still stopped when the guard had let the user in",
                     "journald T at the guard's end" in out, out)
        after_login_checks(vm, check, "stalled journal")
        check.expect("the let-in the journal could not take was dropped, not sent late",
                     journal_lines(vm) == [], "")
    finally:
        vm.close()


def firmware_and_splash_checks(vm, check, driver):
    """What the UEFI machine booted by: OVMF, GRUB's command line with quiet and splash (plymouth
    not kept out), the card's DRM driver; and plymouth gone once the guard let the user in."""
    # virtio's card hangs from the PCI device's virtio device, which the DRM driver drives.
    out, _ = vm.shell("test -d /sys/firmware/efi && echo efi; cat /proc/cmdline; for driver in"
                      " /sys/class/drm/card0/device/driver"
                      " /sys/class/drm/card0/device/virtio*/driver;"
                      " do [ -e $driver ] && basename $(readlink $driver); done | tail -n 1;"
                      " pidof plymouthd || echo none")
    lines = out.split("\n")
    check.expect("booted by UEFI, GRUB's command line with quiet splash, the card's driver %s"
                 % driver,
                 len(lines) >= 4 and lines[0] == "efi" and " quiet splash" in lines[1] and
                 "plymouth" not in lines[1] and lines[2] == driver, out)
    check.expect("plymouth is gone", len(lines) >= 4 and lines[3] == "none", out)


def screen_kind(expect, screen, block):
    """What a screen dump of tty1 shows: one of the guard's frames from its panel to its denial
    (exactly, at `block`), black, plymouth's splash (its spinner on black, nothing where the text
    console's lines would be), or something else: a text line, a picture of another kind."""
    if pictures.is_black(screen):
        return "black"
    if expect.is_denial_frame(screen, block):
        return "a frame of the guard's"
    if pictures.is_bare_cursor(screen):
        return "a bare cursor"
    if pictures.is_splash(screen):
        return "the splash"
    return "other"


def watch_screens(vm, expect, block, until, timeout, end_at_new_size=True):
    """Screen dumps of tty1, each different one kept with what it shows, until `until(screen)`
    holds or, with `end_at_new_size`, the screen changes size (the firmware's after a reset);
    returns them in the order seen as (file, kind, screen, serial) and the screen that ended the
    watch; `serial` is how much the serial console had printed when the dump was asked for."""
    deadline = time.monotonic() + timeout
    seen, last, size, screen = [], None, None, None
    while time.monotonic() < deadline:
        serial = vm.serial_mark()
        screen = vm.screen()
        size = size or screen[:2]
        if (end_at_new_size and screen[:2] != size) or until(screen):
            break
        if screen != last:
            last = screen
            seen.append(("screen-%03d.ppm" % vm.screen_count, screen_kind(expect, screen, block),
                         screen, serial))
        time.sleep(0.2)
    return seen, screen


def watch_denial(vm, expect, since, timeout, block=(2, 4)):
    """The screens between the third wrong entry and the guest's reset: returns the restart's time
    and, in the order seen, each different screen's file and what it is. A screen of another size
    than the guard's is the firmware's after the reset, which the serial console may tell late."""
    seen, _ = watch_screens(vm, expect, block,
                            lambda screen: "reboot: Restarting system" in vm.serial_text(since),
                            timeout)
    return vm.wait_restart(since, 30), [(name, kind) for name, kind, _, _ in seen]


def check_denial_screens(vm, check, seen, splash_allowed):
    """From the third wrong entry to the reset tty1 shows the guard's frames exactly, then its last
    one or black (and, where plymouth runs, its splash for the restart): never a status line, a
    kernel message or the text console's old lines."""
    allowed = {"a frame of the guard's", "black"} | ({"the splash"} if splash_allowed else set())
    vm.log("tty1 from the denial to the reset: " + ", ".join("%s %s" % s for s in seen))
    check.expect("from the third wrong entry to the reset: nothing on tty1 but the guard's frames"
                 "%s" % (", black or the splash" if splash_allowed else " or black"),
                 seen and seen[0][1] == "a frame of the guard's" and
                 all(kind in allowed for _, kind in seen),
                 "%s: %s" % (vm.work, ", ".join("%s %s" % s for s in seen if s[1] not in allowed)))


def watch_start(vm, check, expect, timeout=BOOT_LIMIT):
    """The screens from QEMU's start to the guard's panel: once vestogate-quiet.service has
    started (its line on the serial console, which carries systemd's log on this machine), tty1
    turns blank and from then on shows nothing but black, the bare cursor, the splash and the
    guard's frames before the panel: no status line, no kernel message. Returns (seconds since
    start, the panel's screen), as wait_for_guard does."""
    seen, screen = watch_screens(vm, expect, (2, 4), expect.shows_panel, timeout,
                                 end_at_new_size=False)
    if screen is None or not expect.shows_panel(screen):
        raise machine.BootTestError("%s: the guard's panel never came (last screen %s)" % (
            vm.name, vm.work))
    seconds = vm.elapsed()
    started = re.search(r"Starting .*vestogate-quiet\.service", vm.serial_text())
    check.expect("the quieting unit's start is on the serial console", started, vm.work)
    blank = ("black", "a bare cursor")
    after = [(name, kind) for name, kind, _, serial in seen if started and serial > started.end()]
    vm.log("tty1 from vestogate-quiet.service's start to the panel: " +
           ", ".join("%s %s" % s for s in after))
    cleared = next((index for index, (_, kind) in enumerate(after) if kind in blank), None)
    allowed = blank + ("the splash", "a frame of the guard's")
    check.expect("from the quieting unit's start tty1 turns blank, and then shows nothing but black,"
                 " the bare cursor, the splash and the guard's frames before the picture",
                 cleared is not None and all(kind in allowed for _, kind in after[cleared:]),
                 "%s: %s" % (vm.work, ", ".join("%s %s" % s for s in after[cleared or 0:]
                                                if s[1] not in allowed) or "never blank"))
    return seconds, screen


def machine_uefi(name, display, driver, deny):
    """OVMF and GRUB from the disk, quiet splash with plymouth as Debian starts it: the picture,
    nothing over it, the let-in; with `deny` three wrong entries first, the reset, the guard
    again."""
    def run(args, expect, results):
        disk, _, _, work = args
        vm = machine.Machine(name, machine.uefi_disk_path(work), None, None, work, display=display,
                             firmware="uefi", log=results.log)
        check = Check(results, vm.name)
        try:
            seconds, screen = watch_start(vm, check, expect)
            results.timing(vm.name, "QEMU start to the guard's picture (UEFI, splash)", seconds)
            check.expect("the guard's picture (UEFI, %s, splash)" % display,
                         expect.is_panel(screen), vm.work)
            check_blocks(check, expect, screen, "UEFI, " + display)
            settle_and_compare(vm, check, expect, screen, 8,
                               "neither splash nor status line over it")
            check.expect("no login: on the serial console while the guard waits",
                         not has_login(vm.serial_text()), vm.serial_text()[-500:])
            if deny:
                mark = vm.serial_mark()
                denied_at = time.monotonic()
                vm.type_text(pictures.DENIAL_KEYS)
                reset, seen = watch_denial(vm, expect, mark, 180)
                results.timing(vm.name, "the third wrong entry to the guest's reset",
                               reset - denied_at)
                check_denial_screens(vm, check, seen, splash_allowed=True)
                check.expect("no login: between the denial and the reset",
                             not has_login(vm.serial_text(mark)), vm.serial_text(mark)[-500:])
                seconds, screen = wait_for_guard(vm, expect)
                results.timing(vm.name, "the reset to the guard's picture (UEFI, splash)",
                               time.monotonic() - reset)
                check.expect("after the denial, the guard again", expect.is_panel(screen), vm.work)
                check_blocks(check, expect, screen, "UEFI, %s, after the denial" % display)
            let_in(vm, results, "the right password to login: on the serial console")
            after_login_checks(vm, check, "UEFI")
            firmware_and_splash_checks(vm, check, driver)
            if deny:
                lines = journal_lines(vm, "-1")
                check.expect("the denied boot logged each refusal and the denial", lines == [
                    "attempt 1 of 3 refused: no stored password matches",
                    "attempt 2 of 3 refused: no stored password matches",
                    "attempt 3 of 3 refused: no stored password matches",
                    "access denied after 3 refused entries: the machine restarts"],
                    "\n".join(lines))
        finally:
            vm.close()
    return run


def machine_virtio_1080(args, expect, results):
    """virtio-vga with a 1920 x 1080 monitor: the picture at blocks of 2 x 5 (the nearest to 4:3),
    centred."""
    vm = machine.Machine("virtio-1080", *args, display="virtio-1080", append=NO_PLYMOUTH,
                         log=results.log)
    check = Check(results, vm.name)
    try:
        seconds, screen = wait_for_guard(vm, expect)
        results.timing(vm.name, "QEMU start to the guard's picture (1920 x 1080)", seconds)
        check.expect("the guard's picture centred (virtio-vga, 1920 x 1080)",
                     expect.is_panel(screen), vm.work)
        check_blocks(check, expect, screen, "virtio-vga", mode=(1920, 1080), block=(2, 5))
        settle_and_compare(vm, check, expect, screen, 8, "nothing is drawn over the picture")
        let_in(vm, results, "the right password to login: on the serial console")
        after_login_checks(vm, check, "1920 x 1080")
    finally:
        vm.close()


# The journal not copied to the serial console, where it would interleave with the guard's
# picture and the keys' effects that the serial machines read there.
NO_JOURNAL_ON_SERIAL = {
    "/etc/systemd/journald.conf.d/zz-not-on-serial.conf": "[Journal]\nForwardToConsole=no\n",
}


def wait_for_serial_panel(vm, since, timeout=BOOT_LIMIT):
    """The guard's panel as the terminal display draws it on the serial line: its text."""
    vm.wait_serial(r"Enter Your", since, timeout)
    vm.wait_serial(r"PASSWORD", since, 30)
    time.sleep(3)  # the rest of the first frame


def machine_serial_only(args, expect, results):
    """-vga none, console=ttyS0 alone, as a cloud machine or a headless server: the guard holds
    the serial line, where the right password lets in and three wrong ones restart."""
    vm = machine.Machine("serial-only", *args, display="none", consoles="console=ttyS0",
                         append=NO_PLYMOUTH, log=results.log, extra_files=NO_JOURNAL_ON_SERIAL)
    check = Check(results, vm.name)
    try:
        wait_for_serial_panel(vm, 0)
        results.timing(vm.name, "QEMU start to the panel on the serial line", vm.elapsed())
        check.expect("the panel's text on the serial line", True)
        check.expect("no login: on the serial line while the guard waits",
                     not has_login(vm.serial_text()), vm.serial_text()[-500:])

        mark = vm.serial_mark()
        vm.type_serial("QWERTY\r")
        vm.wait_serial(r"WARNING: INVALID PASSWORD", mark, 60)
        check.expect("a wrong entry on the serial line is refused there", True)
        vm.type_serial("SECRET\rABCD\r")
        # No screen to see the firmware clear: the kernel's last word is the restart.
        vm.wait_serial(r"reboot: Restarting system", mark, 180)
        check.expect("three wrong entries on the serial line restart the machine",
                     not has_login(vm.serial_text(mark)), vm.serial_text(mark)[-500:])

        mark = vm.serial_mark()  # from here on the next boot alone
        wait_for_serial_panel(vm, mark)
        let_in(vm, results, "the right password on the serial line to login: there", type_keys=vm.type_serial)
        out, _ = vm.shell("systemctl show -p ExecMainStatus -p Result --value vestogate.service")
        check.expect("the unit ended with 0", sorted(out.split()) == ["0", "success"], out)
        lines = journal_lines(vm)
        check.expect("the let-in is in the journal", lines == [
            "attempt 1 of 3 accepted: the user is let in"], "\n".join(lines))
        check.expect("the journal names the consoles the guard waits on",
                     consoles_lines(vm) == ["consoles: waiting on tty1, ttyS0"],
                     "\n".join(consoles_lines(vm)))
        lines = journal_lines(vm, "-1")
        check.expect("the denied boot logged the three refusals and the denial", lines == [
            "attempt 1 of 3 refused: no stored password matches",
            "attempt 2 of 3 refused: no stored password matches",
            "attempt 3 of 3 refused: no stored password matches",
            "access denied after 3 refused entries: the machine restarts"], "\n".join(lines))
    finally:
        vm.close()


def machine_vt_and_serial(args, expect, results):
    """console=tty0 console=ttyS0: one guard on both. A wrong entry on the VT shows its warning on
    the serial line too, and a password typed partly on the VT, the rest on the serial line, lets
    in: one entry and one count of attempts."""
    vm = machine.Machine("vt-serial", *args, display="std", consoles="console=tty0 console=ttyS0",
                         append=NO_PLYMOUTH, log=results.log, extra_files=NO_JOURNAL_ON_SERIAL)
    check = Check(results, vm.name)
    try:
        _, screen = wait_for_guard(vm, expect)
        check.expect("the guard's picture on the VT", expect.is_panel(screen), vm.work)
        wait_for_serial_panel(vm, 0, 60)
        check.expect("and its panel on the serial line", True)

        mark = vm.serial_mark()
        vm.type_text("X\r")
        vm.wait_serial(r"WARNING: INVALID PASSWORD", mark, 60)
        check.expect("a wrong entry on the VT shows the warning on the serial line", True)
        time.sleep(2)
        check.expect("and on the VT", not expect.same_picture(vm.screen(), screen), vm.work)

        vm.type_text("AB")
        time.sleep(3)  # both keys read before the rest comes on the other console
        mark = vm.serial_mark()
        vm.type_serial("C\r")
        vm.wait_serial(r"login: ?$", mark, 90)
        vm.login_on_serial(mark)
        after_login_checks(vm, check, "let in from both consoles")
        lines = journal_lines(vm)
        check.expect("the journal names both consoles",
                     consoles_lines(vm) == ["consoles: waiting on tty1, ttyS0"],
                     "\n".join(consoles_lines(vm)))
        check.expect("one count: the second attempt, typed on both, let in", lines == [
            "attempt 1 of 3 refused: no stored password matches",
            "attempt 2 of 3 accepted: the user is let in"], "\n".join(lines))
    finally:
        vm.close()


# Test only, written into the late-card machine's disk: the card's driver (kept from loading at
# boot by modprobe.blacklist=bochs, which udev's load by alias obeys and a load by name does not)
# loaded the number of seconds in /etc/vesto-test/late-card-delay after the guard started.
LATE_CARD_SCRIPT = """#!/bin/sh
delay=$(cat /etc/vesto-test/late-card-delay)
for attempt in $(seq 1200); do pidof vestogate >/dev/null && break; sleep 0.1; done
sleep "$delay"
modprobe bochs
status=$?
echo "bochs loaded $delay s after the guard started: status $status, cards: $(cd /dev/dri 2>/dev/null && echo card*)"
"""
LATE_CARD_UNIT = """[Unit]
Description=Test only: the card's driver loaded a while after the guard started
DefaultDependencies=no
After=systemd-udev-trigger.service
[Service]
Type=simple
StandardOutput=journal
ExecStart=/bin/sh /usr/local/lib/vesto-test/late-card
"""
LATE_CARD_FILES = {
    "/usr/local/lib/vesto-test/late-card": LATE_CARD_SCRIPT,
    "/etc/vesto-test/late-card-delay": "3\n",
    "/etc/systemd/system/vesto-test-late-card.service": LATE_CARD_UNIT,
    "/etc/systemd/system/vestogate.service.d/test-late-card.conf":
        "[Unit]\nWants=vesto-test-late-card.service\n",
}


def wait_for_state(vm, expect, state, timeout):
    """Waits until the screen is exactly the headless picture of `state`; returns the screen, or
    None when it never came."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        screen = vm.screen()
        if expect.shows_state(screen, state):
            return screen
        time.sleep(0.5)
    return None


def late_card_loaded(vm, check, delay, boot_label):
    out, _ = vm.shell("journalctl -b 0 -u vesto-test-late-card -o cat | grep '^bochs loaded'")
    check.expect("%s: bochs loaded by the test unit %d s after the guard started, card0 made"
                 % (boot_label, delay),
                 ("bochs loaded %d s after the guard started: status 0, cards: card0" % delay)
                 in out, out)


def machine_late_card(args, expect, results):
    """The card's driver kept from loading at boot and loaded by a unit 3 s after the guard started,
    again after a reset, then 20 s after: the guard starts at once on the text console's rendering
    and moves to the card as soon as it is ready, exactly, keeping the attempts and the keys typed
    before it came."""
    text = expect.on_text_console()
    vm = machine.Machine("late-card", *args, display="std",
                         append=NO_PLYMOUTH + " modprobe.blacklist=bochs", log=results.log,
                         extra_files=LATE_CARD_FILES)
    check = Check(results, vm.name)
    try:
        # 3 s: the picture once the card is ready, then three wrong entries and the reset.
        seconds, _ = wait_for_guard(vm, text)
        results.timing(vm.name, "QEMU start to the guard's first picture (no card yet)", seconds)
        screen = wait_for_state(vm, expect, "panel", 60)
        results.timing(vm.name, "QEMU start to the guard's picture on the late card", vm.elapsed())
        check.expect("driver 3 s late: the exact picture once the card is ready", screen is not None,
                     vm.work)
        if screen is not None:
            check_blocks(check, expect, screen, "driver 3 s late")
            settle_and_compare(vm, check, expect, screen, 5, "driver 3 s late: nothing over it")
        mark = vm.serial_mark()
        vm.type_text("QWERTY\rSECRET\rABCD\r")
        vm.wait_restart(mark, 180)

        # After the reset, the same late driver: the picture again, the right password lets in.
        wait_for_guard(vm, text)
        screen = wait_for_state(vm, expect, "panel", 60)
        check.expect("after the reset, driver 3 s late: the exact picture once the card is ready",
                     screen is not None, vm.work)
        if screen is not None:
            check_blocks(check, expect, screen, "after the reset, driver 3 s late")
        let_in(vm, results, "the right password to login: on the serial console")
        after_login_checks(vm, check, "after the reset, driver 3 s late")
        late_card_loaded(vm, check, 3, "after the reset")
        out, _ = vm.shell("systemctl show -p ExecMainStartTimestampMonotonic --value"
                          " vestogate.service; journalctl -b 0 -t vestogate -o short-monotonic"
                          " | grep -m 1 'console: '")
        found = re.match(r"\s*(\d+)\s+\[\s*([\d.]+)\]", out)
        if found:  # no card yet: nothing was waited for before the display was chosen
            results.timing(vm.name, "the guard's start to its display chosen, no card yet",
                           float(found.group(2)) - int(found.group(1)) / 1e6)
        lines = display_lines(vm)
        # Between the two, why a card the kernel told of could not show it yet, as it came.
        check.expect("the guard said why it began off the card, and that it moved there",
                     lines[:1] == ["console: no display device yet (/dev/dri/card*, /dev/fb0);"
                                   " using the terminal display until a card is ready"] and
                     lines[-1:] == ["console: a card is ready: the picture moved there from the"
                                    " text rendering"], "\n".join(lines))
        lines = journal_lines(vm, "-1")
        check.expect("the denied boot logged each refusal and the denial", lines == [
            "attempt 1 of 3 refused: no stored password matches",
            "attempt 2 of 3 refused: no stored password matches",
            "attempt 3 of 3 refused: no stored password matches",
            "access denied after 3 refused entries: the machine restarts"], "\n".join(lines))

        # 20 s: a wrong entry and two keys of the next typed on the text rendering; the card's
        # picture then shows that state, and the rest of the password lets in at the second
        # attempt.
        vm.shell("echo 20 > /etc/vesto-test/late-card-delay")
        vm.reboot()
        wait_for_guard(vm, text)
        guard_seen = time.monotonic()
        vm.type_text("QWERTY\r")
        time.sleep(4)  # the refusal's flashes
        vm.type_text("AB")
        time.sleep(1)
        before_card = vm.screen()
        check.expect("driver 20 s late: the keys were typed on the text rendering, before the card",
                     text.shows_panel(before_card) and before_card[:2] != (1280, 800) and
                     time.monotonic() - guard_seen < 15, "%s at %s" % (before_card[:2], vm.work))
        screen = wait_for_state(vm, expect, "refused_then_ab", 60)
        check.expect("driver 20 s late: the exact picture of the same state (one refusal, two cells"
                     " lit) once the card is ready", screen is not None, vm.work)
        if screen is not None:
            check_blocks(check, expect, screen, "driver 20 s late", state="refused_then_ab")
        mark = vm.serial_mark()
        vm.type_text("C\r")
        vm.wait_serial(r"login: ?$", mark, 90)
        vm.login_on_serial(mark)
        after_login_checks(vm, check, "driver 20 s late")
        late_card_loaded(vm, check, 20, "driver 20 s late")
        lines = journal_lines(vm)
        check.expect("driver 20 s late: one count of attempts across the move", lines == [
            "attempt 1 of 3 refused: no stored password matches",
            "attempt 2 of 3 accepted: the user is let in"], "\n".join(lines))
        no_password_text_logged(vm, check, ["QWERTY", "SECRET", "ABCD", "ABC"])
    finally:
        vm.close()


def machine_late_card_framebuffer(args, expect, results):
    """A firmware framebuffer first (the kernel's vesafb, by vga=792: 1024 x 768 at 24 bits), the
    card's driver loaded 3 s after the guard started: the exact picture on the framebuffer device
    at once, then on the card that replaces it, the right password still lets in."""
    text = expect.on_text_console()
    vm = machine.Machine("late-card-fb", *args, display="std",
                         append=NO_PLYMOUTH + " modprobe.blacklist=bochs vga=792", log=results.log,
                         extra_files=LATE_CARD_FILES)
    check = Check(results, vm.name)
    try:
        wait_for_guard(vm, text)
        screen = vm.screen()
        check.expect("the exact picture on the framebuffer device at once (1024 x 768, 1 x 3)",
                     screen[:2] == (1024, 768) and expect.scale_of(screen, "panel") == (1, 3),
                     "%s at %s: %s" % (screen[:2], expect.scale_of(screen, "panel"), vm.work))
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and vm.screen()[:2] != (1280, 800):
            time.sleep(0.5)
        screen = wait_for_state(vm, expect, "panel", 30)
        on_card = screen is not None and screen[:2] == (1280, 800)
        check.expect("the card that replaced the framebuffer device: the exact picture", on_card,
                     "%s: %s" % (screen and screen[:2], vm.work))
        if on_card:
            check_blocks(check, expect, screen, "after the framebuffer device")
            settle_and_compare(vm, check, expect, screen, 5, "after the framebuffer device: nothing"
                               " over it")
        let_in(vm, results, "the right password to login: on the serial console")
        after_login_checks(vm, check, "after the framebuffer device")
        late_card_loaded(vm, check, 3, "after the framebuffer device")
        lines = display_lines(vm)
        check.expect("the guard said it began on the framebuffer device, and that it moved",
                     lines[:1] == ["console: no DRM card yet; drawn on the framebuffer device until"
                                   " a card is ready"] and
                     lines[-1:] == ["console: a card is ready: the picture moved there from the"
                                    " framebuffer device"], "\n".join(lines))
    finally:
        vm.close()


UEFI_MACHINES = {"uefi-std": machine_uefi("uefi-std", "std", "bochs-drm", deny=True),
                 "uefi-virtio": machine_uefi("uefi-virtio", "virtio", "virtio_gpu", deny=False)}

MACHINES = {"std": machine_standard, "denial": machine_denial, "plymouth": machine_plymouth,
            "no-drm": machine_no_drm, "ssh": machine_ssh, "loud": machine_loud,
            "other-vt": machine_other_vt, "stalled-journal": machine_stalled_journal,
            "dependency": machine_dependency, "no-guard": machine_no_guard,
            "package-life": machine_package_life, "virtio-1080": machine_virtio_1080,
            "serial-only": machine_serial_only, "vt-serial": machine_vt_and_serial,
            "late-card": machine_late_card, "late-card-fb": machine_late_card_framebuffer,
            **UEFI_MACHINES}


def discard_disks(work):
    """Removes the guests' disks, kernels and screen dumps of a passing run: gigabytes a next run
    makes again. The logs stay."""
    for folder, _, names in os.walk(work):
        for name in names:
            if name.endswith((".img", ".qcow2", ".ppm", ".fd", "vmlinuz", ".deb")):
                os.remove(os.path.join(folder, name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--package", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--guard", required=True, help="vestogate built from the same source, run "
                        "headless for the pictures the guest must show")
    parser.add_argument("--only", nargs="*", choices=sorted(MACHINES))
    parser.add_argument("--at-once", type=int, help="machines booted at the same time (by default"
                        " two for every five processors)")
    options = parser.parse_args()

    missing = [tool for tool in ("qemu-system-x86_64", "qemu-img", "mmdebstrap", "mkfs.ext4",
                                 "chroot", "systemctl", "sfdisk", "mkfs.vfat", "mmd", "mcopy",
                                 "grub-mkstandalone") if shutil.which(tool) is None]
    if not os.path.isfile(machine.OVMF_CODE):
        missing.append(machine.OVMF_CODE)
    if missing:
        print("SKIP: the boot test needs %s, which this machine lacks" % ", ".join(missing))
        return SKIP
    if os.geteuid() != 0:
        print("SKIP: the boot test builds the guest's system as root (chroot, dpkg, file owners)")
        return SKIP
    probe = subprocess.run(["qemu-system-x86_64", "-machine", "pc,accel=tcg", "-nodefaults",
                            "-display", "none", "-S", "-qmp", "stdio"], input=b'{"execute":"qmp_capabilities"}\n{"execute":"quit"}\n',
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    if probe.returncode != 0:
        print("SKIP: QEMU cannot start a TCG machine here: " + probe.stdout.decode(errors="replace"))
        return SKIP

    results = Results()
    started = time.monotonic()
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    package = options.package
    if os.path.isdir(package):
        found = sorted(name for name in os.listdir(package) if name.endswith(".deb"))
        if not found:
            print("FAIL: no package in " + package)
            return 1
        package = os.path.join(package, found[-1])
    expect = pictures.Expectations(options.guard, exact=True)  # the console display, where a DRM device is
    base = machine.base_system(results.log)
    uefi = any(name in UEFI_MACHINES for name in (options.only or MACHINES))
    disk = machine.Guest((*machine.make_disk(base, package, options.work, results.log, uefi=uefi),
                          options.work), base, package)
    results.timing("image", "base system and disk ready", time.monotonic() - started)

    # Guests under TCG slow down together once they outnumber the processors; past that more at
    # once only stretches every boot towards BOOT_LIMIT.
    at_once = threading.BoundedSemaphore(options.at_once or max(2, (os.cpu_count() or 2) * 2 // 5))

    def run(name):
        with at_once:
            run_machine(name)

    def run_machine(name):
        try:
            MACHINES[name](disk, expect, results)
        except Exception as error:  # a machine that stopped early fails the case it was in
            results.case(name, "the machine's cases ran to their end", False,
                         "%s\n%s" % (error, traceback.format_exc()))

    threads = [threading.Thread(target=run, args=(name,)) for name in (options.only or MACHINES)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    failed = [case for case in results.cases if not case[2]]
    if not failed:
        discard_disks(options.work)
    print("boot test: %d passed, %d failed in %.0f s" % (
        len(results.cases) - len(failed), len(failed), time.monotonic() - started))
    for vm, what, seconds in results.timings:
        print("  %-8s %-60s %6.1f s" % (vm, what, seconds))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
