#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the AArch64 tool against a real firmware's efivarfs.

Fetches Debian's arm64 kernel and busybox-static with apt-get download (cached in the build
tree, never installed), and makes a disk holding the kernel, an initramfs (busybox, the
static tool, the kernel's efivarfs module and a script) and the boot variables' data.
U-Boot (qemu_arm64, under QEMU) stores each variable itself with
`setenv -e -nv -bs -rt -i ADDR:SIZE NAME` and boots the kernel from its prompt with
bootefi; U-Boot serves the variables at run time but cannot change them, so Linux mounts
efivarfs read-only. The script in the initramfs runs the tool before efivarfs is mounted
and after, and prints each run to the serial console; this program then checks that:
- without efivarfs, the listing (text and JSON) and a verb are exit 2 with how to mount it;
- the listing, text and JSON, as root and as another user, shows what was stored, and is
  what the same tool lists from a plain directory holding the same variables;
- every write verb, and its dry run, fails with its cause (and, when not a dry run, what
  was and was not changed) and exit 1, and every variable file is as it was.
Exits 77 (reported as skipped) only when a Debian package cannot be fetched."""
import argparse
import gzip
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_in_qemu  # noqa: E402  (its disk and serial console)

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
UBOOT = "/usr/lib/u-boot/qemu_arm64/u-boot.bin"
GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"
VARIABLES = "/sys/firmware/efi/efivars"
ATTRIBUTES = struct.pack("<I", 7)  # non-volatile, boot service and runtime access
NO_EFIVARFS = (f"no efivarfs at {VARIABLES} (not booted with UEFI, or not mounted: "
               f"mount -t efivarfs none {VARIABLES})")

# ---- the boot variables ----

PARTITION = "0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B"


def node(kind, subtype, data):
    return struct.pack("<BBH", kind, subtype, 4 + len(data)) + data


def file_node(name):
    return node(4, 4, (name + "\0").encode("utf-16-le"))


END = node(0x7F, 0xFF, b"")
SATA = (node(2, 1, struct.pack("<II", 0x0A0341D0, 0)) + node(1, 1, bytes([2, 0x1F])),
        "PciRoot(0x0)/Pci(0x1F,0x2)")
USB = (node(2, 1, struct.pack("<II", 0x0A0341D0, 0)) + node(1, 1, bytes([0, 0x1D])) +
       node(3, 5, bytes([1, 0])), "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)")
DISK = (SATA[0] + node(4, 1, struct.pack("<IQQ16sBB", 1, 0x800, 0x100000,
                                           uuid.UUID(PARTITION).bytes_le, 2, 2)),
        SATA[1] + f"/HD(1,GPT,{PARTITION},0x800,0x100000)")
SHIM = (DISK[0] + file_node("\\EFI\\debian\\shimaa64.efi") + END,
        DISK[1] + "/\\EFI\\debian\\shimaa64.efi")
KERNEL = (DISK[0] + file_node("\\vmlinuz") + END, DISK[1] + "/\\vmlinuz")
COMMAND_LINE = "root=/dev/vda2 console=ttyAMA0"


def load_option(attributes, description, paths, data=b""):
    path_list = b"".join(p for p, _ in paths)
    return (struct.pack("<IH", attributes, len(path_list)) +
            (description + "\0").encode("utf-16-le") + path_list + data)


# Each entry: its variable's data, and its line of the text listing (None: an error line).
ENTRIES = {
    "Boot0000": (load_option(1, "debian", [SHIM]), "Boot0000*\tdebian\t" + SHIM[1]),
    "Boot0001": (load_option(1, "two paths", [(USB[0] + END, USB[1]), (SATA[0] + END, SATA[1])]),
                 f"Boot0001*\ttwo paths\t{USB[1]}\t{SATA[1]}"),
    "Boot0002": (load_option(0, "inactive", [(USB[0] + END, USB[1])]),
                 f"Boot0002\tinactive\t{USB[1]}"),
    "Boot0003": (load_option(1, "with data", [KERNEL], COMMAND_LINE.encode("utf-16-le")),
                 f'Boot0003*\twith data\t{KERNEL[1]}\t"{COMMAND_LINE}"'),
    # Cut inside its file path list.
    "Boot0004": (load_option(1, "truncated", [SHIM])[:40], None),
    # Lower-case digits: not an entry's name, reported as ignored.
    "Boot00a1": (load_option(1, "misnamed", [SHIM]), None),
}
STORED = {
    **{name: data for name, (data, _) in ENTRIES.items()},
    "BootOrder": struct.pack("<4H", 3, 0, 1, 4),
    "BootNext": struct.pack("<H", 1),
    "Timeout": struct.pack("<H", 5),
}
LISTING = ["BootNext: 0001", "Timeout: 5", "BootOrder: 0003,0000,0001,0004",
           ENTRIES["Boot0003"][1], ENTRIES["Boot0000"][1], ENTRIES["Boot0001"][1],
           ENTRIES["Boot0002"][1]]

# Every write verb, each run as is and with --dry-run on the read-only efivarfs, and what a
# refused run names as not changed.
REFUSAL = f'cannot change variables in "{VARIABLES}": Read-only file system'
VERBS = [
    ("add", ["add", "--label", "new", USB[1]], "Boot0005, BootOrder"),
    ("remove", ["remove", "0001"], "BootOrder, BootNext, Boot0001"),
    ("set", ["set", "0002", "--active"], "Boot0002"),
    ("order", ["order", "0001,0000"], "BootOrder"),
    ("next", ["next", "0003"], "BootNext"),
    ("next-clear", ["next", "--clear"], "BootNext"),
    ("timeout", ["timeout", "9"], "Timeout"),
    ("timeout-clear", ["timeout", "--clear"], "Timeout"),
]

# ---- the initramfs ----


def cpio(entries):
    """A newc archive of (name, mode, data or None, device numbers) entries."""
    out = bytearray()
    for number, (name, mode, data, device) in enumerate(entries + [("TRAILER!!!", 0, b"", (0, 0))],
                                                        1):
        data = data or b""
        encoded = name.encode() + b"\0"
        fields = (number, mode, 0, 0, 1, 0, len(data), 0, 0, device[0], device[1],
                  len(encoded), 0)
        out += b"070701" + b"".join(b"%08X" % f for f in fields) + encoded
        out += bytes(-len(out) % 4)
        out += data + bytes(-len(data) % 4)
    return bytes(out)


def tool(*args, user="root"):
    """The shell command that runs the tool with args as user (root, or nobody through su)."""
    command = shlex.join(["devpath", "boot-entries", *args])
    return command if user == "root" else shlex.join(["su", "-s", "/bin/sh", "-c", command, user])


def init_script():
    """The initramfs's /init: each run framed by @@begin NAME / @@stderr / @@end NAME STATUS."""
    lines = [
        "#!/bin/busybox sh",
        "/bin/busybox --install -s /bin",
        "export PATH=/bin",
        "mount -t proc proc /proc",
        "mount -t sysfs sysfs /sys",
        "dmesg -n 1",  # no kernel message in the middle of a run's lines
        'run() { name=$1; shift; "$@" >/tmp/out 2>/tmp/err; status=$?;'
        ' echo "@@begin $name"; cat /tmp/out; echo "@@stderr"; cat /tmp/err;'
        ' echo "@@end $name $status"; }',
        f'dump() {{ echo "@@begin $1"; for f in {VARIABLES}/*; do'
        ' echo "${f##*/} $(od -An -tx1 -v "$f" | tr -d " \\n")"; done;'
        ' echo "@@stderr"; echo "@@end $1 0"; }',
        "echo @@init",
        "run unmounted " + tool(),
        "run unmounted-json " + tool("--json"),
        "run unmounted-verb " + tool("remove", "0000"),
        "run unmounted-dry-run " + tool("remove", "0000", "--dry-run"),
        "insmod /efivarfs.ko",
        f"run mount mount -t efivarfs none {VARIABLES}",
        "run mounts grep efivarfs /proc/mounts",
        "dump before",
        "run list " + tool(),
        "run list-json " + tool("--json"),
        "run list-user " + tool(user="nobody"),
        "run list-json-user " + tool("--json", user="nobody"),
    ]
    for name, args, _ in VERBS:
        lines.append(f"run {name} " + tool(*args))
        lines.append(f"run {name}-dry-run " + tool(*args, "--dry-run"))
    lines += ["run add-user " + tool(*VERBS[0][1], user="nobody"),
              "dump after", "echo @@done", "poweroff -f"]
    return "\n".join(lines) + "\n"


def initramfs(tool, busybox, module):
    def read(path):
        with open(path, "rb") as f:
            return f.read()
    directory, executable, regular = 0o040755, 0o100755, 0o100644
    entries = [(d, directory, None, (0, 0)) for d in ("bin", "dev", "etc", "proc", "sys", "tmp")]
    entries += [("dev/console", 0o020600, None, (5, 1)),
                ("bin/busybox", executable, read(busybox), (0, 0)),
                ("bin/devpath", executable, read(tool), (0, 0)),
                ("efivarfs.ko", regular, read(module), (0, 0)),
                ("etc/passwd", regular, b"root:x:0:0::/:/bin/sh\nnobody:x:65534:65534::/:/bin/sh\n",
                 (0, 0)),
                ("etc/group", regular, b"root:x:0:\nnogroup:x:65534:\n", (0, 0)),
                ("init", executable, init_script().encode(), (0, 0))]
    return gzip.compress(cpio(entries), compresslevel=1)


# ---- Debian's packages ----


def fetch(cache, *packages):
    result = subprocess.run(["bash", os.path.join(HERE, "fetch-debian-package.sh"), "arm64", cache,
                             *packages])
    if result.returncode == SKIP:
        print(f"SKIPPED: cannot fetch {' '.join(packages)} (arm64); the efivarfs test did NOT run.",
              flush=True)
        sys.exit(SKIP)
    if result.returncode != 0:
        raise RuntimeError(f"fetching {packages} failed")


def fetch_kernel(cache):
    """Debian's arm64 kernel: linux-image-arm64 names the versioned package it depends on."""
    fetch(cache, "linux-image-arm64", "busybox-static")
    meta = [f for f in os.listdir(os.path.join(cache, "debs")) if f.startswith("linux-image-arm64_")]
    depends = subprocess.run(["dpkg-deb", "-f", os.path.join(cache, "debs", meta[0]), "Depends"],
                             capture_output=True, text=True, check=True).stdout
    package = re.search(r"linux-image-[0-9][^\s,(]*-arm64", depends).group(0)
    fetch(cache, package)
    root = os.path.join(cache, package)
    version = package[len("linux-image-"):]
    return (os.path.join(root, "boot", f"vmlinuz-{version}"),
            os.path.join(root, "lib", "modules", version, "kernel", "fs", "efivarfs",
                         "efivarfs.ko"),
            os.path.join(cache, "busybox-static", "bin", "busybox"))


# ---- the run ----


def boot(args, kernel, initrd, log):
    """Boots U-Boot, stores the variables, starts the kernel; returns the console text."""
    workdir = args.workdir
    files = [(kernel, "Image"), (initrd, "initrd")]
    for name, data in STORED.items():
        path = os.path.join(workdir, "var-" + name)
        with open(path, "wb") as f:
            f.write(data)
        files.append((path, name))
    disk = os.path.join(workdir, "efivarfs-disk.img")
    run_in_qemu.make_disk(disk, files, sectors=64 * 2048)  # 64 MiB: the kernel is 32 MiB
    command = ["qemu-system-aarch64", "-nographic", "-nic", "none", "-no-reboot", "-M", "virt",
               "-cpu", "cortex-a57", "-m", "512", "-bios", UBOOT,
               "-drive", f"file={disk},format=raw,if=virtio"]
    print("running:", " ".join(command), flush=True)
    steps = ["virtio scan"]
    for name in STORED:
        steps += [f"load virtio 0:1 ${{scriptaddr}} {name}",
                  f"setenv -e -nv -bs -rt -i ${{scriptaddr}}:${{filesize}} {name}"]
    steps += ["load virtio 0:1 ${kernel_addr_r} Image",
              "setenv bootargs console=ttyAMA0 initrd=initrd quiet"]
    deadline = time.monotonic() + args.timeout
    console = run_in_qemu.Console(command, log)
    try:
        run_in_qemu.stop_autoboot(console, deadline)
        for step in steps:
            failure = console.command(step, (), False, deadline)
            if failure:
                raise RuntimeError(f"at '{step}': {failure}")
        console.send("bootefi ${kernel_addr_r} ${fdtcontroladdr}\r")
        index, _ = console.wait_for([r"^@@done\r*\n", r"Kernel panic.*\n"], deadline)
        if index != 0:
            raise RuntimeError("the kernel panicked")
        console.read_some(1)
        return console.text
    finally:
        console.close()


def sections(text):
    """NAME -> (stdout lines, stderr lines, status) of each framed run."""
    lines = text.replace("\r", "").split("\n")
    runs, at = {}, 0
    while at < len(lines):
        begin = re.fullmatch(r"@@begin (\S+)", lines[at])
        at += 1
        if not begin:
            continue
        name, out, err = begin.group(1), [], []
        target = out
        while at < len(lines) and not re.fullmatch(rf"@@end {re.escape(name)} \d+", lines[at]):
            if lines[at] == "@@stderr":
                target = err
            else:
                target.append(lines[at])
            at += 1
        status = int(lines[at].split()[-1]) if at < len(lines) else None
        runs[name] = (out, err, status)
        at += 1
    return runs


def dumped(run):
    return {line.split(" ")[0]: bytes.fromhex(line.split(" ")[1] if " " in line else "")
            for line in run[0]}


class Checks:
    def __init__(self):
        self.failures = []
        self.count = 0

    def equal(self, what, got, expected):
        self.count += 1
        if got != expected:
            self.failures.append(f"{what}:\n  got      {got!r}\n  expected {expected!r}")


def plain_directory_listing(host_tool, workdir, *args):
    """The same tool's listing of a plain directory holding the stored variables."""
    directory = os.path.join(workdir, "plain")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for name, data in STORED.items():
        with open(os.path.join(directory, f"{name}-{GUID}"), "wb") as f:
            f.write(ATTRIBUTES + data)
    result = subprocess.run([host_tool, "boot-entries", "--dir", directory, *args],
                            capture_output=True, text=True)
    return result.stdout.splitlines(), result.stderr.splitlines(), result.returncode


def check(runs, host_tool, workdir):
    c = Checks()
    missing = [n for n in ["unmounted", "mount", "before", "list", "after"] if n not in runs]
    if missing:
        c.failures.append(f"the console has no output of {missing}")
        return c
    # Before efivarfs is mounted.
    c.equal("unmounted: listing", runs["unmounted"], ([], [f"devpath: error: {NO_EFIVARFS}"], 2))
    out, err, status = runs["unmounted-json"]
    c.equal("unmounted: JSON listing", (json.loads("\n".join(out)), err, status),
            ({"error": NO_EFIVARFS}, [f"devpath: error: {NO_EFIVARFS}"], 2))
    for name in ("unmounted-verb", "unmounted-dry-run"):
        c.equal(f"{name}", runs[name], ([], [f"devpath: {NO_EFIVARFS}"], 2))
    c.equal("mount", runs["mount"][2], 0)
    c.equal("read-only mount", bool(re.search(rf"^none {VARIABLES} efivarfs ro[ ,]",
                                              "\n".join(runs["mounts"][0]), re.M)), True)
    # What U-Boot stored is what efivarfs shows.
    before = dumped(runs["before"])
    for name, data in STORED.items():
        c.equal(f"efivarfs file {name}", before.get(f"{name}-{GUID}"), ATTRIBUTES + data)
    # The listing: the expected lines, and what a plain directory of the same files gives.
    bad = ["devpath: error: Boot0004: "]
    for who in ("", "-user"):
        out, err, status = runs["list" + who]
        c.equal(f"listing{who}: lines", out, LISTING)
        c.equal(f"listing{who}: the truncated entry's error",
                [e[:len(bad[0])] for e in err], bad)
        c.equal(f"listing{who}: status", status, 1)
        c.equal(f"listing{who}: as from a plain directory", runs["list" + who],
                plain_directory_listing(host_tool, workdir))
        out, err, status = runs["list-json" + who]
        document = json.loads("\n".join(out))
        c.equal(f"JSON listing{who}: as from a plain directory", runs["list-json" + who],
                plain_directory_listing(host_tool, workdir, "--json"))
        c.equal(f"JSON listing{who}: globals",
                (document["BootNext"], document["Timeout"], document["BootOrder"],
                 document["ignored"]), ("0001", 5, ["0003", "0000", "0001", "0004"], ["Boot00a1"]))
        entries = {e["name"]: e for e in document["entries"]}
        c.equal(f"JSON listing{who}: entries in order", [e["name"] for e in document["entries"]],
                ["Boot0003", "Boot0000", "Boot0001", "Boot0004", "Boot0002"])
        for name, (data, line) in ENTRIES.items():
            if name not in entries:
                continue
            entry = entries[name]
            if line is None:
                c.equal(f"JSON {name}: an error", entry["error"] is not None, True)
                continue
            fields = line.split("\t")
            c.equal(f"JSON {name}", (entry["attributes"], entry["description"], entry["error"]),
                    (struct.unpack_from("<I", data)[0], fields[1], None))
            paths = fields[2:-1] if name == "Boot0003" else fields[2:]
            c.equal(f"JSON {name}: paths", entry["paths"], paths)
        c.equal("JSON Boot0003: optional data", (entries["Boot0003"]["optional_data_hex"],
                                                 entries["Boot0003"]["optional_data_text"]),
                (COMMAND_LINE.encode("utf-16-le").hex().upper(), COMMAND_LINE))
    # Every write refused, with its cause; nothing changed.
    for name, _, pending in VERBS:
        c.equal(f"{name}: refused", runs.get(name),
                ([], [f"devpath: {REFUSAL}", "devpath: changed: nothing",
                      f"devpath: not changed: {pending}"], 1))
        c.equal(f"{name} --dry-run: would fail", runs.get(name + "-dry-run"),
                ([], [f"devpath: would fail: {REFUSAL}"], 1))
    # Another user is told of the read-only mount too, which root could not write either.
    c.equal("add as another user", runs.get("add-user"), runs["add"])
    c.equal("every variable file after the writes", dumped(runs["after"]), before)
    return c


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the AArch64 tool, linked statically")
    parser.add_argument("--host-tool", required=True,
                        help="the same tool as this machine runs it (under qemu-user)")
    parser.add_argument("--packages", required=True, help="the cache of Debian's packages")
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--timeout", type=float, default=240)
    args = parser.parse_args()
    for program in ("qemu-system-aarch64", "mformat", "mcopy", "dpkg-deb"):
        if shutil.which(program) is None:
            print(f"FAILED: {program} is not installed (bash cmake/install-deps.sh)", flush=True)
            return 1
    if not os.path.exists(UBOOT):
        print(f"FAILED: {UBOOT} is not installed (bash cmake/install-deps.sh)", flush=True)
        return 1
    started = time.monotonic()
    kernel, module, busybox = fetch_kernel(args.packages)
    os.makedirs(args.workdir, exist_ok=True)
    initrd = os.path.join(args.workdir, "initrd")
    with open(initrd, "wb") as f:
        f.write(initramfs(args.tool, busybox, module))
    log_path = os.path.join(args.workdir, "console.log")
    with open(log_path, "w") as log:
        try:
            text = boot(args, kernel, initrd, log)
        except (RuntimeError, TimeoutError, EOFError) as error:
            print(f"\nFAILED: {error} (console log: {log_path})", flush=True)
            return 1
    checks = check(sections(text), args.host_tool, args.workdir)
    print(f"\n{checks.count} checks, {len(checks.failures)} failed, "
          f"{time.monotonic() - started:.0f} s (console log: {log_path})", flush=True)
    for failure in checks.failures:
        print("FAILED: " + failure, flush=True)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
