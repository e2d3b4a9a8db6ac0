#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Debian 12's systemd-boot (arm64) in U-Boot on AArch64 under QEMU: a real client of the
protocol driver's to-text protocol.

Fetches the package systemd-boot-efi as a user would (apt-get download, unpacked with
dpkg -x into the build tree), puts systemd-bootaa64.efi on the test disk as
EFI/systemd/systemd-bootaa64.efi with a loader.conf and two entries, and boots U-Boot twice:
once without the protocol driver, once after starting it with the load option "replace".
Each time it loads systemd-boot by its absolute path, starts it with bootefi, presses "p" and
reads its status screen (the "loaded image:" line and each entry's "device:" line), quits
to the prompt and reads the LoaderImageIdentifier variable systemd-boot stored for the OS.

Without the driver every one of those texts must be U-Boot's (another text than ours for
the same path); with it, each must be exactly what `devpath print` gives for that path
(the bytes U-Boot's text names, as `devpath parse` reads it). Exits 77 (skipped) only when
the package cannot be fetched, or QEMU, U-Boot or mtools are missing. x86-64 U-Boot leaves
SSE off, where systemd-boot for x64 faults with or without the driver: AArch64 alone runs."""
import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_in_qemu as qemu  # noqa: E402

PACKAGE = "systemd-boot-efi"
LOADER = "EFI/systemd/systemd-bootaa64.efi"
LOADER_CONF = "timeout menu-force\n"
ENTRIES = {"a.conf": "title Entry A\nlinux /vmlinuz-a\n",
           "b.conf": "title Entry B\nlinux /vmlinuz-b\n"}
STATUS_LINE = re.compile(r"^\s*(loaded image|device): (.*?)\s*$", re.M)
PAGE_END = r"Press any key to continue"
DUMP_LINE = re.compile(r"^\s*[0-9a-f]{8}: ((?:[0-9a-f]{2} )+)", re.M)


def fail(message):
    print(f"\nFAILED: {message}", flush=True)
    sys.exit(1)


def fetch(args):
    """The unpacked systemd-bootaa64.efi; skips the test when it cannot be fetched."""
    result = subprocess.run(["bash", args.fetch, "arm64", args.packages, PACKAGE])
    if result.returncode == qemu.SKIP:
        qemu.skip(f"{PACKAGE} (arm64) cannot be fetched")
    if result.returncode != 0:
        fail(f"fetching {PACKAGE} exited with {result.returncode}")
    path = os.path.join(args.packages, PACKAGE, "usr/lib/systemd/boot/efi/systemd-bootaa64.efi")
    if not os.path.exists(path):
        fail(f"{PACKAGE} holds no {path}")
    return path


def make_files(workdir, loader, protocols):
    files = [(loader, LOADER), (protocols, qemu.PROTOCOL_DRIVER)]
    texts = {"loader/loader.conf": LOADER_CONF, "vmlinuz-a": "a\n", "vmlinuz-b": "b\n"}
    texts.update({"loader/entries/" + name: text for name, text in ENTRIES.items()})
    for name, text in texts.items():
        source = os.path.join(workdir, name.replace("/", "_"))
        with open(source, "w") as f:
            f.write(text)
        files.append((source, name))
    return files


def loader_image_identifier(text):
    """The variable's UCS-2 text, from the hexadecimal dump of printenv -e."""
    data = bytes.fromhex("".join(DUMP_LINE.findall(text)))
    return data.decode("utf-16-le").rstrip("\0")


def boot_systemd_boot(command, log, replace, deadline):
    """One boot: the driver started with "replace" when asked, then systemd-boot. Returns
    its status screen's lines ((name, text) pairs) and LoaderImageIdentifier."""
    console = qemu.Console(command, log)
    try:
        qemu.stop_autoboot(console, deadline)
        steps = [("virtio scan", (), False)]
        if replace:
            steps += [("setenv bootargs replace", (), False),
                      (qemu.LOAD_PROTOCOL_DRIVER, (), False),
                      (qemu.START_LOADED, (qemu.DRIVER_LINES[True],), True)]
        # bootargs would be systemd-boot's load options (an entry to boot) as well.
        steps += [("setenv bootargs", (), False),
                  (f"load virtio 0:1 ${{kernel_addr_r}} /{LOADER}", (), False)]
        for step, lines, only_those in steps:
            failure = console.command(step, lines, only_those, deadline)
            if failure:
                fail(f"at '{step}': {failure}")
        console.send("bootefi ${kernel_addr_r}\r")
        console.wait_for([r"Entry A"], deadline)
        status = len(console.text)
        console.send("p")
        # Page after page, until the menu is back; then quit to U-Boot's prompt.
        while True:
            index, _ = console.wait_for([PAGE_END, r"^=> "], deadline)
            if index == 1:
                fail("systemd-boot returned to the prompt in its status screen")
            if f"config entry: {len(ENTRIES)}/{len(ENTRIES)}" in console.text[status:]:
                break
            console.send(" ")
        screen = console.text[status:]
        menu = len(console.text)
        console.send(" ")
        console.wait_for([r"Entry A"], deadline, start=menu)
        console.send("Q")
        # systemd-boot leaves the cursor after its menu: the prompt is not at a line's start.
        console.wait_for([r"=> "], deadline, start=menu)
        start = len(console.text)
        console.send("printenv -e LoaderImageIdentifier\r")
        console.wait_for([r"^=> "], deadline, start=start)
        identifier = loader_image_identifier(console.text[start:])
        return STATUS_LINE.findall(screen), identifier
    except TimeoutError as error:
        fail(f"timed out ({error})")
    except EOFError as error:
        fail(f"{error} before the test finished")
    finally:
        console.close()


def our_text(devpath, text):
    """What `devpath print` gives for the path text names (U-Boot's or ours)."""
    parsed = subprocess.run([devpath, "parse", text], capture_output=True, text=True)
    if parsed.returncode != 0:
        fail(f"devpath parse {text!r}: {parsed.stderr.strip()}")
    printed = subprocess.run([devpath, "print", parsed.stdout.strip()], capture_output=True,
                             text=True, check=True)
    return printed.stdout.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--devpath", required=True, help="the devpath tool")
    parser.add_argument("--protocols", required=True, help="the AArch64 devpath-protocols.efi")
    parser.add_argument("--fetch", required=True, help="tests/fetch-debian-package.sh")
    parser.add_argument("--packages", required=True, help="where packages are unpacked")
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()

    machine = qemu.MACHINES["aa64"]
    qemu_path = qemu.find_qemu(machine)
    loader = fetch(args)
    if not os.path.exists(args.protocols):
        fail(f"{args.protocols} was not built")
    os.makedirs(args.workdir, exist_ok=True)
    disk = os.path.join(args.workdir, "systemd-boot-disk.img")
    qemu.make_disk(disk, make_files(args.workdir, loader, args.protocols))

    seen = {}
    for replace in (False, True):
        name = "replace" if replace else "without-driver"
        log_path = os.path.join(args.workdir, f"console-{name}.log")
        command = qemu.qemu_command(qemu_path, machine, disk, args.workdir, other_buses=False)
        with open(log_path, "w") as log:
            deadline = time.monotonic() + args.timeout
            lines, identifier = boot_systemd_boot(command, log, replace, deadline)
        print(f"\nconsole log: {log_path}", flush=True)
        devices = [text for key, text in lines if key == "device"]
        images = [text for key, text in lines if key == "loaded image"]
        if len(devices) != len(ENTRIES) or len(images) != 1:
            fail(f"{name}: {len(devices)} device lines and {len(images)} loaded image lines "
                 f"on the status screen, expected {len(ENTRIES)} and 1")
        seen[replace] = (devices, images[0], identifier)
        for line in [f"device: {d}" for d in devices] + [f"loaded image: {images[0]}",
                                                          f"LoaderImageIdentifier: {identifier}"]:
            print(f"{name}: {line}", flush=True)

    # The paths, as our printer gives them: from U-Boot's texts of the run without the driver.
    devices, image, identifier = seen[False]
    if image != identifier:
        fail(f"without the driver: loaded image {image!r}, LoaderImageIdentifier {identifier!r}")
    for text in devices + [identifier]:
        if our_text(args.devpath, text) == text:
            fail(f"without the driver: {text!r} is our text, not U-Boot's")
    ours_devices = [our_text(args.devpath, text) for text in devices]
    ours_identifier = our_text(args.devpath, identifier)
    devices, image, identifier = seen[True]
    if devices != ours_devices:
        fail(f"with replace: device lines {devices}, devpath print gives {ours_devices}")
    if identifier != ours_identifier or image != ours_identifier:
        fail(f"with replace: loaded image {image!r} and LoaderImageIdentifier {identifier!r}, "
             f"devpath print gives {ours_identifier!r}")
    print("\nsystemd-boot: U-Boot's text without the driver, ours with \"replace\": PASS",
          flush=True)


if __name__ == "__main__":
    main()
