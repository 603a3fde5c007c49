"""A Debian 12 guest for the boot test: its disk made from the cached base system and the package
under test, and one boot of it under qemu-system-x86_64 (TCG only), driven through QMP (screen
dumps, keys, resets) and its serial console (the kernel's and systemd's log, a root shell)."""
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RECIPE = os.path.join(HERE, "image_recipe.sh")
ROOT_PASSWORD = "vesto"  # the guest's root, for the checks made after the guard let us in
TABLE_RECORD = b"ABC      "  # the guest's table: one password, ABC
DISK_SIZE = "2G"
QUIET_SERIAL_CONSOLE = ("mkdir -p /run/systemd/journald.conf.d && printf '[Journal]\\nForwardToConsole=no\\n'"
                        " > /run/systemd/journald.conf.d/zz-quiet.conf && systemctl restart systemd-journald"
                        " && dmesg -n 1")

# The UEFI disk: GPT, an EFI system partition of 128 MiB at 1 MiB holding GRUB, the kernel and the
# initrd, and the root file system after it, the rest of the disk but GPT's backup at its end.
MIB = 1024 * 1024
UEFI_DISK_MIB = 2048
ESP_START_MIB, ESP_MIB = 1, 128
ROOT_START_MIB = ESP_START_MIB + ESP_MIB
ROOT_MIB = UEFI_DISK_MIB - ROOT_START_MIB - 1
UEFI_COMMAND_LINE = "root=LABEL=root rw console=ttyS0 console=tty0 quiet splash"
OVMF_CODE = "/usr/share/OVMF/OVMF_CODE.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS.fd"


class BootTestError(Exception):
    pass


def qemu_option_value(text):
    """`text` (a path) as a value in one of QEMU's key=value,... options, where a comma of its own
    would end the value and start an option of the path's making."""
    return text.replace(",", ",,")


def cache_folder():
    base = os.environ.get("VESTO_BOOT_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vesto", "boot")
    os.makedirs(base, exist_ok=True)
    return base


def base_system(log):
    """The base system's folder, built by image_recipe.sh once for each version of the recipe."""
    with open(RECIPE, "rb") as recipe:
        key = hashlib.sha256(recipe.read()).hexdigest()[:16]
    folder = os.path.join(cache_folder(), "base-" + key)
    if os.path.isdir(folder):
        log("base system %s from the cache" % key)
        return folder
    partial = folder + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    started = time.monotonic()
    log("building the base system %s (mmdebstrap, Debian 12)" % key)
    result = subprocess.run([RECIPE, partial], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        raise BootTestError("image_recipe.sh failed:\n" + result.stdout.decode(errors="replace")[-4000:])
    os.rename(partial, folder)
    # Older base systems are of no more use.
    for name in os.listdir(cache_folder()):
        if name.startswith("base-") and name != "base-" + key:
            shutil.rmtree(os.path.join(cache_folder(), name), ignore_errors=True)
    log("base system built in %.0f s" % (time.monotonic() - started))
    return folder


def uefi_disk_path(work):
    return os.path.join(work, "uefi-disk.img")


def make_disk(base, package, work, log, name="disk", hooks=(), uefi=False):
    """A raw ext4 disk of the base with the package installed, the table written and the unit
    enabled, then each hook called with the guest's tree (files of a machine's own); returns
    (disk, kernel, initrd), named after `name`. With `uefi` the same system also goes onto a GPT
    disk that the firmware boots by itself (uefi_disk_path)."""
    tree = os.path.join(work, name + "-tree")
    subprocess.run(["cp", "-a", base, tree], check=True)
    shutil.copy(package, os.path.join(tree, "tmp", "vesto.deb"))
    result = subprocess.run(["chroot", tree, "dpkg", "-i", "/tmp/vesto.deb"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        raise BootTestError("dpkg -i in the guest failed:\n" + result.stdout.decode(errors="replace"))
    os.remove(os.path.join(tree, "tmp", "vesto.deb"))
    table_folder = os.path.join(tree, "var", "lib", "vesto", "memryutl")
    os.makedirs(table_folder, mode=0o700)
    os.chmod(os.path.join(tree, "var", "lib", "vesto"), 0o700)
    with open(os.path.join(table_folder, "vesto.dat"), "wb") as table:
        table.write(TABLE_RECORD)
    os.chmod(os.path.join(table_folder, "vesto.dat"), 0o600)
    subprocess.run(["systemctl", "--root=" + tree, "enable", "vestogate.service"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for hook in hooks:
        hook(tree)
    boot = os.path.join(tree, "boot")
    kernel = os.path.join(work, name + "-vmlinuz")
    initrd = os.path.join(work, name + "-initrd.img")
    shutil.copy(os.path.join(boot, sorted(n for n in os.listdir(boot) if n.startswith("vmlinuz-"))[-1]),
                kernel)
    shutil.copy(os.path.join(boot, sorted(n for n in os.listdir(boot)
                                          if re.fullmatch(r"initrd\.img-[^/]*-amd64", n))[-1]), initrd)
    disk = os.path.join(work, name + ".img")
    subprocess.run(["truncate", "-s", DISK_SIZE, disk], check=True)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-L", "root", "-d", tree, disk], check=True)
    if uefi:
        make_uefi_disk(tree, kernel, initrd, work)
        log("UEFI disk made: GRUB, the kernel and the initrd on its ESP")
    shutil.rmtree(tree)
    log("disk %s made with the package installed and the unit enabled" % name)
    return disk, kernel, initrd


def make_uefi_disk(tree, kernel, initrd, work):
    """The system of `tree` on a GPT disk as an installer leaves it for UEFI: a standalone GRUB as
    the removable-media loader EFI/BOOT/BOOTX64.EFI on the ESP beside the kernel and the initrd,
    the root file system by its label. Made in files at offsets, without loop devices."""
    disk = uefi_disk_path(work)
    subprocess.run(["truncate", "-s", "%dM" % UEFI_DISK_MIB, disk], check=True)
    layout = ("label: gpt\n"
              "start=%dMiB, size=%dMiB, type=uefi, name=ESP\n"
              "start=%dMiB, size=%dMiB, type=linux, name=root\n" % (
                  ESP_START_MIB, ESP_MIB, ROOT_START_MIB, ROOT_MIB))
    subprocess.run(["sfdisk", "--quiet", disk], input=layout.encode(), check=True)
    # mkfs.vfat warns that the disk holds more than the file system it is told to make.
    subprocess.run(["mkfs.vfat", "-F", "32", "-s", "1", "-n", "ESP",
                    "--offset", str(ESP_START_MIB * 2048), disk, str(ESP_MIB * 1024)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    grub_cfg = os.path.join(work, "uefi-grub.cfg")
    with open(grub_cfg, "w") as config:
        # As Debian's grub.cfg: the firmware's framebuffer handed to the kernel as it is.
        config.write("insmod part_gpt\ninsmod fat\ninsmod efi_gop\ninsmod efi_uga\n"
                     "set gfxpayload=keep\nsearch --no-floppy --label ESP --set root\n"
                     "linux /vmlinuz %s\ninitrd /initrd.img\nboot\n" % UEFI_COMMAND_LINE)
    loader = os.path.join(work, "BOOTX64.EFI")
    subprocess.run(["grub-mkstandalone", "-O", "x86_64-efi", "-o", loader, "--locales=",
                    "--fonts=", "--themes=", "boot/grub/grub.cfg=" + grub_cfg], check=True)
    esp = "%s@@%d" % (disk, ESP_START_MIB * MIB)
    subprocess.run(["mmd", "-i", esp, "::/EFI", "::/EFI/BOOT"], check=True)
    for source, target in [(loader, "::/EFI/BOOT/BOOTX64.EFI"), (kernel, "::/vmlinuz"),
                           (initrd, "::/initrd.img")]:
        subprocess.run(["mcopy", "-i", esp, source, target], check=True)
    # The root partition is no longer the whole disk the raw disk's fstab names.
    with open(os.path.join(tree, "etc", "fstab"), "w") as fstab:
        fstab.write("LABEL=root / ext4 rw,errors=remount-ro 0 1\n")
    subprocess.run(["mkfs.ext4", "-q", "-F", "-L", "root", "-d", tree,
                    "-E", "offset=%d" % (ROOT_START_MIB * MIB), disk, "%dM" % ROOT_MIB], check=True)
    return disk


def disk_with_files(disk, extra_files, folder):
    """A copy of the raw `disk` in `folder` with `extra_files` (guest path -> text) written into
    its file system by debugfs, each file root's with mode 644 and its missing folders made;
    returns the copy's path. Each file is read back, so one that did not get there fails."""
    copy = os.path.join(folder, "disk-with-files.img")
    subprocess.run(["cp", "--sparse=always", disk, copy], check=True)
    commands = []
    for number, (path, text) in enumerate(sorted(extra_files.items())):
        local = os.path.join(folder, "extra-file-%d" % number)
        with open(local, "w") as source:
            source.write(text)
        os.chmod(local, 0o644)
        parts = path.strip("/").split("/")[:-1]
        commands += ["mkdir /" + "/".join(parts[:end]) for end in range(1, len(parts) + 1)]
        commands += ["rm " + path, "write %s %s" % (local, path)]
    # A folder that is there already, or a file that is not, is only a message of debugfs's.
    subprocess.run(["debugfs", "-w", "-f", "-", copy], input="\n".join(commands).encode(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    for path, text in extra_files.items():
        found = subprocess.run(["debugfs", "-R", "cat " + path, copy], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, check=True).stdout.decode()
        if found != text:
            raise BootTestError("%s did not get into the guest's disk: %r" % (path, found[:200]))
    return copy


class Guest(tuple):
    """(disk, kernel, initrd, work), as Machine(name, *guest) takes them, with the base and the
    package they were made of, for a machine that needs a disk of its own."""

    def __new__(cls, paths, base, package):
        guest = super().__new__(cls, paths)
        guest.base, guest.package = base, package
        return guest

    def variant(self, name, hooks, log):
        work = self[3]
        return Guest((*make_disk(self.base, self.package, work, log, name, hooks), work),
                     self.base, self.package)


def write_guest_file(tree, path, text, mode=0o644):
    """A file of the guest's, its folders made."""
    target = os.path.join(tree, path.lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w") as out:
        out.write(text)
    os.chmod(target, mode)


def link_guest_file(tree, path, target):
    link = os.path.join(tree, path.lstrip("/"))
    os.makedirs(os.path.dirname(link), exist_ok=True)
    os.symlink(target, link)


class Qmp:
    """QEMU's machine protocol over its socket: commands and their answers (the events that come
    between are passed over)."""

    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise BootTestError("QMP socket never answered")
                time.sleep(0.05)
        self.reader = self.sock.makefile("rb")
        self.lock = threading.Lock()
        json.loads(self.reader.readline())  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        with self.lock:
            message = {"execute": name}
            if arguments:
                message["arguments"] = arguments
            self.sock.sendall(json.dumps(message).encode() + b"\n")
            while True:
                line = self.reader.readline()
                if not line:
                    raise BootTestError("QMP closed during " + name)
                reply = json.loads(line)
                if "event" in reply:
                    continue
                if "error" in reply:
                    raise BootTestError("QMP %s: %s" % (name, reply["error"]))
                return reply.get("return")

    def close(self):
        self.sock.close()


# Characters to QEMU's key codes; capitals with shift.
def key_codes(text):
    names = {"\r": "ret", " ": "spc", "\x1b": "esc"}
    for character in text:
        if character in names:
            yield [names[character]]
        elif character.isupper():
            yield ["shift", character.lower()]
        else:
            yield [character]


class Machine:
    """One boot of the guest: started at construction, ended (killed) by close()."""

    def __init__(self, name, disk, kernel, initrd, work, display="std", append="", ssh_port=None,
                 quiet=True, log=print, extra_files=None, overlay_of=None, firmware="bios",
                 consoles="console=ttyS0 console=tty0"):
        """`extra_files` (guest path -> text) are written into a copy of the disk for this
        machine alone. overlay_of: the Machine, closed, whose disk this boot goes on with
        (another command line, the same guest). With `firmware` "uefi" OVMF boots the disk
        (make_uefi_disk) by itself, GRUB's command line its own: `kernel`, `initrd`, `append`,
        `quiet` and `consoles` are not used. `display` "none" is a machine without a graphics
        adapter; `consoles` are the kernel's console= arguments."""
        self.name = name
        self.log = lambda text: log("[%s] %s" % (name, text))
        self.work = os.path.join(work, name)
        os.makedirs(self.work, exist_ok=True)
        if extra_files:
            disk = disk_with_files(disk, extra_files, self.work)
        overlay = os.path.join(self.work, "overlay.qcow2")
        if overlay_of:
            shutil.copy(overlay_of.overlay, overlay)
        else:
            subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", "-F", "raw", "-b", disk,
                            overlay], check=True)
        self.overlay = overlay
        self.qmp_path = os.path.join(self.work, "qmp.sock")
        command = ["qemu-system-x86_64", "-machine", "pc,accel=tcg", "-cpu", "max", "-smp", "2",
                   "-m", "1024", "-nodefaults", "-no-user-config", "-display", "none"]
        if firmware == "uefi":
            variables = os.path.join(self.work, "OVMF_VARS.fd")  # the machine's own NVRAM
            shutil.copy(OVMF_VARS, variables)
            command += ["-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" +
                        qemu_option_value(OVMF_CODE),
                        "-drive", "if=pflash,format=raw,unit=1,file=" +
                        qemu_option_value(variables)]
        else:
            command += ["-kernel", kernel, "-initrd", initrd,
                        "-append", ("root=/dev/vda rw " + consoles + " " +
                                    ("quiet " if quiet else "") + append).strip()]
        command += ["-drive", "file=%s,if=virtio,format=qcow2" % qemu_option_value(overlay),
                   "-serial", "stdio",
                   "-qmp", "unix:%s,server=on,wait=off" % qemu_option_value(self.qmp_path)]
        command += {"std": ["-vga", "std"], "virtio": ["-device", "virtio-vga"],
                    "virtio-1080": ["-device", "virtio-vga,xres=1920,yres=1080"],
                    "none": ["-vga", "none"]}[display]
        if ssh_port:
            command += ["-nic", "user,model=virtio-net-pci,restrict=on,"
                                "hostfwd=tcp:127.0.0.1:%d-:22" % ssh_port]
        else:
            command += ["-nic", "none"]
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.serial = bytearray()
        self.serial_lock = threading.Lock()
        self.serial_log = open(os.path.join(self.work, "serial.log"), "wb")
        threading.Thread(target=self._read_serial, daemon=True).start()
        self.qmp = Qmp(self.qmp_path, time.monotonic() + 30)
        self.screen_count = 0

    def _read_serial(self):
        while True:
            chunk = self.process.stdout.read1(4096)
            if not chunk:
                return
            with self.serial_lock:
                self.serial += chunk
            self.serial_log.write(chunk)
            self.serial_log.flush()

    def elapsed(self):
        return time.monotonic() - self.started

    # The serial console.
    def serial_mark(self):
        with self.serial_lock:
            return len(self.serial)

    def serial_text(self, since=0):
        # Without the NULs the guard parts its symbols with, which a terminal discards.
        with self.serial_lock:
            return bytes(self.serial[since:]).replace(b"\0", b"").decode(errors="replace")

    def wait_serial(self, pattern, since, timeout):
        deadline = time.monotonic() + timeout
        expression = re.compile(pattern)
        while time.monotonic() < deadline:
            found = expression.search(self.serial_text(since))
            if found:
                return found
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise BootTestError("%s: no %r on the serial console within %.0f s; it shows:\n%s" % (
            self.name, pattern, timeout, self.serial_text(since)[-3000:]))

    def type_serial(self, text):
        self.process.stdin.write(text.encode())
        self.process.stdin.flush()

    def login_on_serial(self, since):
        self.wait_serial(r"login: ?$", since, 60)
        mark = self.serial_mark()
        self.type_serial("root\r")
        # Not at the text's end: a journal or kernel line of a boot still under way may come
        # straight after the prompt, on its line.
        self.wait_serial(r"Password: ", mark, 30)
        mark = self.serial_mark()
        self.type_serial(ROOT_PASSWORD + "\r")
        self.wait_serial(r"root@[^\s]*# ", mark, 60)
        self.prepare_shell()

    def root_shell_on_serial(self, since, timeout=150):
        """The root shell that a machine's own unit keeps on the serial console, with no login
        (for the checks made while the guard waits)."""
        self.wait_serial(r"vesto-test-shell ready", since, timeout)
        time.sleep(1)
        # The journal's and the kernel's lines off first, typed blind: they come between the
        # prompts of a boot still under way.
        mark = self.serial_mark()
        self.type_serial(QUIET_SERIAL_CONSOLE + "; echo @@qu''iet@@\r")
        self.wait_serial(r"@@quiet@@", mark, 60)
        time.sleep(1)
        self.prepare_shell()

    def prepare_shell(self):
        # No pager, no colours, no echo in what the checks read, and from now on neither the
        # journal's nor the kernel's lines between the shell's.
        self.shell("export SYSTEMD_PAGER= SYSTEMD_COLORS=0 TERM=dumb; stty -echo cols 250")
        self.shell(QUIET_SERIAL_CONSOLE)

    def shell(self, command, timeout=60):
        """Runs a command in the serial root shell; returns its output and status."""
        token = "%08x" % (int(time.monotonic() * 1e6) & 0xffffffff)
        mark = self.serial_mark()
        self.type_serial("%s; echo \"@@end-%s $?@@\"\r" % (command, token))
        found = self.wait_serial(r"@@end-%s (\d+)@@" % token, mark, timeout)
        self.wait_serial(r"@@end-%s \d+@@\s*\S*# ?$" % token, mark, 10)  # the next prompt
        text = self.serial_text(mark)
        output = text[:text.find("@@end-" + token + " " + found.group(1) + "@@")]
        # Drop the echoed command line, where the terminal still echoes it.
        if command in output.split("\n", 1)[0]:
            output = output.split("\n", 1)[1] if "\n" in output else ""
        output = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", output)
        return output.replace("\r", ""), int(found.group(1))

    # The screen and the keyboard.
    def screen(self):
        """The screen as (width, height, rows of (r, g, b) bytes)."""
        self.screen_count += 1
        path = os.path.join(self.work, "screen-%03d.ppm" % self.screen_count)
        self.qmp.command("screendump", filename=path)
        # QEMU may answer before it has written the picture out: wait for all of it.
        deadline = time.monotonic() + 5
        while True:
            screen = read_whole_ppm(path)
            if screen:
                return screen
            if time.monotonic() > deadline:
                raise BootTestError("screendump wrote no whole picture in 5 s: " + path)
            time.sleep(0.05)

    def send_keys(self, keys, hold_ms=60):
        self.qmp.command("send-key", keys=[{"type": "qcode", "data": key} for key in keys],
                         **{"hold-time": hold_ms})
        time.sleep(0.15)

    def type_text(self, text):
        for keys in key_codes(text):
            self.send_keys(keys)

    def reboot(self, timeout=120):
        """Restarts the guest by `systemctl reboot` typed on the serial console, waits until it is
        restarting (wait_restart), and returns the serial console's mark from before the command."""
        mark = self.serial_mark()
        self.type_serial("systemctl reboot\r")
        self.wait_restart(mark, timeout)
        return mark

    def wait_restart(self, since, timeout):
        """Waits for the kernel's last word before a restart on the serial console, and then for
        the screen to leave the old boot's picture (the firmware clears it); returns the time the
        restart was seen."""
        self.wait_serial(r"reboot: Restarting system", since, timeout)
        restarted = time.monotonic()
        first = self.screen()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.screen() == first:
            time.sleep(0.2)
        return restarted

    def close(self):
        try:
            self.qmp.close()
        except OSError:
            pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.serial_log.close()


def read_whole_ppm(path):
    """The screen dump at `path` once it is all written, else None."""
    try:
        with open(path, "rb") as picture:
            data = picture.read()
    except FileNotFoundError:
        return None
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not header:
        return None
    width, height = int(header.group(1)), int(header.group(2))
    pixels = data[header.end():]
    return (width, height, pixels) if len(pixels) == width * height * 3 else None

