#!/usr/bin/env python3
"""Runs a test binary on a pty made here, as its standard input and controlling terminal, the
way ctest hands its own terminal to every test, and fails when the pty's settings change at any
moment of the run or differ at its end: a test must take only terminals of its own."""
import fcntl
import os
import pty
import select
import sys
import termios


def main():
    command = sys.argv[1:]
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    child = os.fork()
    if child == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(slave, 0)
        os.dup2(null, 1)  # the binary's report is not what is watched
        os.dup2(null, 2)
        os.execv(command[0], command)
    changes = []
    while True:
        ready, _, _ = select.select([master], [], [], 0.0005)
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                pass
        now = termios.tcgetattr(slave)
        if now != before and not changes:
            changes.append("lflag %o, iflag %o" % (now[3], now[0]))
        done, status = os.waitpid(child, os.WNOHANG)
        if done:
            break
    after = termios.tcgetattr(slave)
    failed = False
    if changes:
        print("FAIL: the run changed the terminal it was started on (%s; before: lflag %o, "
              "iflag %o)" % (changes[0], before[3], before[0]))
        failed = True
    if after != before:
        print("FAIL: the run left the terminal it was started on changed")
        failed = True
    if os.waitstatus_to_exitcode(status) != 0:
        print("FAIL: %s ended with %d" % (command[0], os.waitstatus_to_exitcode(status)))
        failed = True
    if not failed:
        print("the terminal was never touched")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
