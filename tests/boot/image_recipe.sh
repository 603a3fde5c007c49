#!/usr/bin/env bash
# Builds the boot test's base system, Debian 12 from Debian's packages, into the folder given: the
# kernel with its DRM drivers, systemd, plymouth with a graphical theme that starts in the initramfs
# on the graphics card, as on a desktop install (only with splash on the kernel command line), an
# ssh server with DHCP on the one network card, the journal copied to the serial console (where the
# test reads the guard's log as it comes), and what the guard's package depends on.
set -euo pipefail
target=$1
mmdebstrap --quiet --variant=minbase --mode=root --format=directory \
  --include=systemd-sysv,udev,kmod,linux-image-amd64,initramfs-tools,procps,login,passwd \
  --include=plymouth,plymouth-themes,openssh-server,libtermkey1 \
  --customize-hook='echo vesto-boot-test > "$1/etc/hostname"' \
  --customize-hook='echo "root:vesto" | chroot "$1" chpasswd' \
  --customize-hook='printf "/dev/vda / ext4 rw,errors=remount-ro 0 1\n" > "$1/etc/fstab"' \
  --customize-hook='rm -f "$1"/etc/ssh/ssh_host_*_key* && chroot "$1" ssh-keygen -A' \
  --customize-hook='printf "[Match]\nName=en* eth*\n[Network]\nDHCP=ipv4\n" > "$1/etc/systemd/network/50-dhcp.network"' \
  --customize-hook='systemctl --root="$1" enable systemd-networkd.service' \
  --customize-hook='mkdir -p "$1/etc/systemd/journald.conf.d" && printf "[Journal]\nForwardToConsole=yes\nTTYPath=/dev/ttyS0\nMaxLevelConsole=info\n" > "$1/etc/systemd/journald.conf.d/serial.conf"' \
  --customize-hook='echo FRAMEBUFFER=y > "$1/etc/initramfs-tools/conf.d/splash"' \
  --customize-hook='chroot "$1" plymouth-set-default-theme --rebuild-initrd spinner' \
  bookworm "$target"
