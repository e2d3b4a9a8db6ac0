#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the firmware test application inside U-Boot's UEFI layer under QEMU.

Builds a small MBR disk with one FAT partition holding the application, the
payload driver and the protocol driver, boots the machine's U-Boot (x86-64, AArch64 or
RISC-V 64) with no network, stops its autoboot, starts the protocol driver from the disk with
bootefi (a boot-service driver stays resident), with the load option "replace" when asked
(U-Boot's bootargs become the load options of the image bootefi starts; or, with
--boot-option, from the Driver#### entry the devpath tool writes, which U-Boot's boot manager
starts as Boot0000), and checks the driver's console line; starts it once more (which must be refused with EFI_ALREADY_STARTED,
whatever its options), then loads the application and starts it with bootefi, telling it in
its own load options whether the driver replaced the firmware's protocols. Passes only when
the application prints its "PASS" line; a "FAIL: " line, a U-Boot error, a driver line other
than expected or the timeout fail. Exits 77 (reported as skipped) when QEMU, U-Boot or mtools
are missing, so the test never passes without having run.

The machines, the disk and the console are shared with the other QEMU runs
(systemd_boot_test.py)."""
import argparse
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import time

SKIP = 77
UBOOT = "/usr/lib/u-boot"
PARTITION_START = 2048  # sectors
DISK_SECTORS = 16 * 2048  # 16 MiB
DISK_SIGNATURE = 0x1EF17E57
ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")
NVME = ("nvme0", ("nvme,serial=fwtest,drive=nvme0",))
SATA = ("sata0", ("ahci,id=ahci", "ide-hd,drive=sata0,bus=ahci.0"))
USB = ("usb0", ("usb-ehci,id=ehci", "usb-storage,drive=usb0,bus=ehci.0"))
# Each machine: QEMU, how it boots U-Boot, the disks on other buses beside the virtio one
# (so the firmware builds NVMe, SATA/SCSI and USB paths too) and the commands that find them.
MACHINES = {
    "x64": {
        "qemu": "qemu-system-x86_64",
        "boot": ["-bios", f"{UBOOT}/qemu-x86_64/u-boot.rom"],
        # Plain emulation: U-Boot's 32-bit start-up stops KVM on some hosts.
        "options": ["-m", "256", "-accel", "tcg"],
        "disks": (NVME, SATA, USB),
        "scan": ("virtio scan", "nvme scan", "scsi scan", "usb start"),
        "package": "qemu-system-x86",
    },
    "aa64": {
        "qemu": "qemu-system-aarch64",
        "boot": ["-M", "virt", "-cpu", "cortex-a57", "-bios", f"{UBOOT}/qemu_arm64/u-boot.bin"],
        "options": ["-m", "512"],
        "disks": (NVME, SATA, USB),
        "scan": ("virtio scan", "nvme scan", "scsi scan", "usb start"),
        "package": "qemu-system-arm",
    },
    "riscv64": {
        "qemu": "qemu-system-riscv64",
        # QEMU's own OpenSBI, then U-Boot in supervisor mode. This U-Boot has no usb command.
        "boot": ["-M", "virt", "-bios", "default", "-kernel",
                 f"{UBOOT}/qemu-riscv64_smode/u-boot.bin"],
        "options": ["-m", "512"],
        "disks": (NVME, SATA),
        "scan": ("virtio scan", "nvme scan", "scsi scan"),
        "package": "qemu-system-misc",
    },
}
PROTOCOL_DRIVER = "devpath-protocols.efi"
LOAD_PROTOCOL_DRIVER = f"load virtio 0:1 ${{kernel_addr_r}} {PROTOCOL_DRIVER}"
START_LOADED = "bootefi ${kernel_addr_r}:${filesize}"
# The protocol driver's one console line in U-Boot 2023.01, which has to-text and utilities
# on one handle and no from-text, started without and with "replace".
DRIVER_LINES = {
    False: "devpath-protocols: added beside the firmware's to-text and utilities "
           "(load option \"replace\" puts them in its place)",
    True: "devpath-protocols: to-text and utilities in the firmware's place (1 handle each), "
          "from-text added",
}
# Started a second time, it must change nothing and say EFI_ALREADY_STARTED (20), which
# U-Boot reports as a failed start; the application then finds one marker handle.
ALREADY_STARTED_LINE = "devpath-protocols: already started, nothing changed"
SECOND_START_REFUSAL = "## Application failed, r = 20"
LOAD_APP = "load virtio 0:1 ${kernel_addr_r} app.efi"
START_APP = "bootefi ${kernel_addr_r}"


# The Driver#### entry of the README's command, started by U-Boot's boot manager, which in
# 2023.01 starts Boot#### options only: the tool's Driver0000 and DriverOrder bytes are
# stored as Boot0000 and BootOrder.
DRIVER_ON_DISK = "EFI/devpath/" + PROTOCOL_DRIVER
BOOT_OPTION_FILES = (("Driver0000", "driver-option.bin", "Boot0000"),
                     ("DriverOrder", "driver-order.bin", "BootOrder"))
GLOBAL_VARIABLE_GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"


def boot_option_files(devpath, disk, workdir):
    """Runs the README's `devpath boot-entries add --driver` command against the test disk
    and a scratch efivarfs directory; returns the variables' data (without the 4 bytes of
    attributes efivarfs puts first) as files to put on the disk."""
    efivars = os.path.join(workdir, "efivars")
    shutil.rmtree(efivars, ignore_errors=True)
    os.makedirs(efivars)
    subprocess.run([devpath, "boot-entries", "add", "--driver", "--dir", efivars,
                    "--label", "device path protocols", "--disk", disk, "--part", "1",
                    "--loader", "\\" + DRIVER_ON_DISK.replace("/", "\\"),
                    "--optional-data-text", "replace"], check=True)
    files = []
    for variable, name, _ in BOOT_OPTION_FILES:
        with open(os.path.join(efivars, f"{variable}-{GLOBAL_VARIABLE_GUID}"), "rb") as f:
            data = f.read()[4:]
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(data)
        files.append((path, name))
    return files


def driver_steps(replace, boot_option=False):
    """(command, lines its output must hold, whether it must hold no other driver line):
    the protocol driver started with or without "replace" (from bootargs, or with
    boot_option from the tool's option through the boot manager), then again with
    "replace" (and "quiet" after a first start with it, which must silence the refusal's
    line), then bootargs set for the application, so that no later image sees the driver's
    words."""
    if boot_option:
        first = [("setenv bootargs", (), False)]
        for _, name, variable in BOOT_OPTION_FILES:
            first += [(f"load virtio 0:1 ${{kernel_addr_r}} {name}", (), False),
                      (f"setenv -e -nv -bs -rt -i ${{kernel_addr_r}}:${{filesize}} {variable}",
                       (), False)]
        first += [("bootefi bootmgr", (DRIVER_LINES[True],), True),
                  (LOAD_PROTOCOL_DRIVER, (), False)]
    else:
        first = [("setenv bootargs replace" if replace else "setenv bootargs", (), False),
                 (LOAD_PROTOCOL_DRIVER, (), False),
                 (START_LOADED, (DRIVER_LINES[replace],), True)]
    return first + [
        ("setenv bootargs replace quiet" if replace else "setenv bootargs replace", (), False),
        (START_LOADED, (SECOND_START_REFUSAL,) if replace else
         (ALREADY_STARTED_LINE, SECOND_START_REFUSAL), True),
        ("setenv bootargs replaced" if replace else "setenv bootargs", (), False),
    ]


# U-Boot's own complaints that end the run early (matched as whole lines).
UBOOT_ERRORS = ("Unknown command", "Failed to load", "** Unable", "Can't set block device",
                "No valid device", "Application failed", "### ERROR ###", "exception")


def skip(reason):
    print(f"SKIPPED: {reason}; the firmware test did NOT run.", flush=True)
    sys.exit(SKIP)


def make_disk(path, files, sectors=DISK_SECTORS):
    """A disk of sectors (16 MiB unless given): an MBR with one FAT partition (type 0x0C)
    from sector 2048, holding files, (source, name on the disk) pairs."""
    sectors -= PARTITION_START
    fat = path + ".fat"
    with open(fat, "wb") as f:
        f.truncate(sectors * 512)
    subprocess.run(["mformat", "-i", fat, "-T", str(sectors), "-h", "64", "-s", "32",
                    "-H", str(PARTITION_START), "-v", "FWTEST", "::"], check=True)
    made = set()
    for source, name in files:
        # A name in a directory ("EFI/systemd/x.efi") needs each directory made first.
        parts = name.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            directory = "/".join(parts[:depth])
            if directory not in made:
                subprocess.run(["mmd", "-i", fat, "::" + directory], check=True)
                made.add(directory)
        subprocess.run(["mcopy", "-o", "-i", fat, source, "::" + name], check=True)
    mbr = bytearray(512)
    struct.pack_into("<I", mbr, 440, DISK_SIGNATURE)
    entry = struct.pack("<B3sB3sII", 0x80, b"\xfe\xff\xff", 0x0C, b"\xfe\xff\xff",
                        PARTITION_START, sectors)
    mbr[446:462] = entry
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as disk, open(fat, "rb") as part:
        disk.write(mbr)
        disk.write(bytes((PARTITION_START - 1) * 512))
        shutil.copyfileobj(part, disk)
    os.remove(fat)


class Console:
    """The QEMU serial console on a pipe: everything read goes to the log."""

    def __init__(self, command, log):
        self.log = log
        self.text = ""
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def send(self, text):
        self.process.stdin.write(text.encode())
        self.process.stdin.flush()

    def read_some(self, seconds):
        ready, _, _ = select.select([self.process.stdout], [], [], seconds)
        if not ready:
            return ""
        data = os.read(self.process.stdout.fileno(), 65536)
        if not data:
            raise EOFError("QEMU exited")
        chunk = ANSI.sub("", data.decode("latin-1"))
        self.log.write(chunk)
        self.log.flush()
        sys.stdout.write(chunk)
        sys.stdout.flush()
        self.text += chunk
        return chunk

    def wait_for(self, patterns, deadline, poke=None, start=None):
        """Reads until one of patterns (regular expressions) matches text read after
        this call began, or after start when given; returns (index, match). poke is sent
        every half second. self.matched_end is where the match ends in all text read."""
        start = len(self.text) if start is None else start
        poked = 0.0
        while time.monotonic() < deadline:
            if poke is not None and time.monotonic() - poked >= 0.5:
                self.send(poke)
                poked = time.monotonic()
            self.read_some(0.5)
            for index, pattern in enumerate(patterns):
                match = re.search(pattern, self.text[start:], re.M)
                if match:
                    self.matched_end = start + match.end()
                    return index, match
        raise TimeoutError(f"none of {patterns} within the time limit")

    def command(self, command, lines, only_those, deadline):
        """Sends a U-Boot command and reads its output up to the next prompt. Returns None
        when the output holds each of lines (whole lines, in any order), no U-Boot error
        but those among lines and, with only_those, no other line of the protocol
        driver's; otherwise what went wrong."""
        start = len(self.text)
        self.send(command + "\r")
        self.wait_for([r"^=> "], deadline, start=start)
        output = [line.strip() for line in self.text[start:self.matched_end].splitlines()][1:-1]
        for line in lines:
            if line not in output:
                return f"no line {line!r}"
        for line in output:
            if line in lines:
                continue
            if any(error in line for error in UBOOT_ERRORS):
                return f"U-Boot said: {line}"
            if only_those and line.startswith("devpath-protocols:"):
                return f"unexpected driver line {line!r}"
        return None

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def find_qemu(machine):
    """The machine's QEMU; skips the test when it, U-Boot or mtools are missing."""
    qemu = shutil.which(machine["qemu"])
    uboot = [p for p in machine["boot"] if p.startswith(UBOOT)][0]
    missing = [name for name, found in (("QEMU (" + machine["qemu"] + ")", qemu),
                                         ("U-Boot (" + uboot + ")", os.path.exists(uboot)),
                                         ("mtools mformat", shutil.which("mformat")),
                                         ("mtools mmd", shutil.which("mmd")),
                                         ("mtools mcopy", shutil.which("mcopy"))) if not found]
    if missing:
        skip("not installed: " + ", ".join(missing) +
             f" (apt-get install {machine['package']} u-boot-qemu mtools)")
    return qemu


def qemu_command(qemu, machine, disk, workdir, other_buses):
    """QEMU booting the machine's U-Boot with disk on virtio and, with other_buses, a copy
    of it on each of the machine's other buses."""
    command = [qemu, "-nographic", "-nic", "none", "-no-reboot", *machine["boot"],
               *machine["options"], "-drive", f"file={disk},format=raw,if=virtio"]
    for name, devices in machine["disks"] if other_buses else ():
        extra = os.path.join(workdir, f"extra-{name}.img")
        shutil.copyfile(disk, extra)
        command += ["-drive", f"file={extra},format=raw,if=none,id={name}"]
        for device in devices:
            command += ["-device", device]
    print("running:", " ".join(command), flush=True)
    return command


def stop_autoboot(console, deadline):
    """Keeps pressing Enter until U-Boot's prompt answers."""
    console.wait_for([r"^=> "], deadline, poke="\r")
    time.sleep(0.3)
    console.read_some(0.2)


def run(args):
    machine = MACHINES[args.machine]
    qemu = find_qemu(machine)
    for image in (args.app, args.driver, args.protocols):
        if not os.path.exists(image):
            print(f"FAILED: {image} was not built", flush=True)
            return 1

    os.makedirs(args.workdir, exist_ok=True)
    disk = os.path.join(args.workdir, "firmware-test-disk.img")
    files = [(args.app, "app.efi"), (args.driver, "driver.efi"),
             (args.protocols, PROTOCOL_DRIVER), (args.protocols, DRIVER_ON_DISK)]
    make_disk(disk, files)
    if args.boot_option:
        # The option's partition node reads the disk's MBR, which stays the same.
        make_disk(disk, files + boot_option_files(args.boot_option, disk, args.workdir))
    command = qemu_command(qemu, machine, disk, args.workdir, other_buses=True)

    deadline = time.monotonic() + args.timeout
    with open(args.log, "w") as log:
        console = Console(command, log)
        try:
            stop_autoboot(console, deadline)
            errors = [r"^.*" + re.escape(e) + r".*?\r*\n" for e in UBOOT_ERRORS]
            steps = [(step, (), False) for step in machine["scan"]]
            steps += driver_steps(args.replace or bool(args.boot_option), bool(args.boot_option))
            steps.append((LOAD_APP, (), False))
            for step, lines, only_those in steps:
                failure = console.command(step, lines, only_those, deadline)
                if failure:
                    print(f"\nFAILED at '{step}': {failure}", flush=True)
                    return 1
            step = START_APP
            console.send(step + "\r")
            # The application: its verdict, a U-Boot error, or back at the prompt without one.
            index, match = console.wait_for([r"^(PASS)\r*\n", r"^FAIL: (.*?)\r*\n"] + errors +
                                            [r"^=> "], deadline)
            if index == 0:
                print("\nfirmware test: PASS inside U-Boot", flush=True)
                return 0
            if index == 1:
                print(f"\nfirmware test FAILED: {match.group(1).strip()}", flush=True)
                return 1
            if index < 2 + len(errors):
                print(f"\nFAILED at '{step}': U-Boot said: {match.group(0).strip()}",
                      flush=True)
                return 1
            print("\nFAILED: bootefi returned without a PASS or FAIL line", flush=True)
            return 1
        except TimeoutError as error:
            print(f"\nFAILED: timed out after {args.timeout} s ({error})", flush=True)
            return 1
        except EOFError as error:
            print(f"\nFAILED: {error} before the test finished", flush=True)
            return 1
        finally:
            console.close()
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, help="the firmware test application")
    parser.add_argument("--driver", required=True, help="payload-driver.efi, copied to the disk")
    parser.add_argument("--protocols", required=True,
                        help="devpath-protocols.efi, started at the prompt before the application")
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--log", help="console log (default: <workdir>/console.log)")
    parser.add_argument("--machine", choices=sorted(MACHINES), default="x64")
    parser.add_argument("--timeout", type=float, default=100)
    parser.add_argument("--replace", action="store_true",
                        help='start the protocol driver with the load option "replace"')
    parser.add_argument("--boot-option", metavar="DEVPATH",
                        help="start the protocol driver from the Driver#### entry this devpath "
                             "tool writes, with replace, through U-Boot's boot manager")
    args = parser.parse_args()
    args.log = args.log or os.path.join(args.workdir, "console.log")
    result = run(args)
    print(f"console log: {args.log}", flush=True)
    sys.exit(result)


if __name__ == "__main__":
    main()
