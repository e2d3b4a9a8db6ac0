# SPDX-License-Identifier: MIT
"""The boot entries of an efivarfs directory, as `devpath boot-entries --json` gives them.

Files are found by listing the directory, never by a name built from a variable's data;
each is read with a size bound, and a variable that cannot be read or decoded is reported
in the document instead of raising.
"""

import os
import stat

GLOBAL_SUFFIX = "-8be4df61-93ca-11d2-aa0d-00e098032b8c"
ATTRIBUTES_SIZE = 4
MAX_VARIABLE_BYTES = 1 << 20  # the data past the attributes
LOAD_OPTION_ACTIVE = 0x1
# (name, True for an option number, False for a decimal number)
NUMBER_VARIABLES = [("BootCurrent", True), ("BootNext", True), ("Timeout", False)]
OPTION_KINDS = [("Boot", "BootOrder"), ("Driver", "DriverOrder"), ("SysPrep", "SysPrepOrder")]
HEX_DIGITS = set("0123456789abcdefABCDEF")
UPPER_HEX_DIGITS = set("0123456789ABCDEF")


def _read_variable(directory_fd, file_name):
    """The variable's data past its attributes, or (None, the reason it cannot be read)."""
    try:
        fd = os.open(file_name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC,
                     dir_fd=directory_fd)
    except OSError:
        return None, "not a readable file"
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None, "not a readable file"
        data = bytearray()
        limit = ATTRIBUTES_SIZE + MAX_VARIABLE_BYTES
        while len(data) <= limit:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            data += chunk
    except OSError:
        return None, "cannot read the file"
    finally:
        os.close(fd)
    if len(data) > limit:
        return None, "variable larger than 1 MiB"
    if len(data) < ATTRIBUTES_SIZE:
        return None, "file shorter than the 4-byte variable attributes"
    return bytes(data[ATTRIBUTES_SIZE:]), None


def _option_number(name, prefix):
    """The option's number, "near" for other hexadecimal digits, or None."""
    digits = name[len(prefix):]
    if len(name) <= len(prefix) or not name.startswith(prefix) or not set(digits) <= HEX_DIGITS:
        return None
    if len(digits) != 4 or not set(digits) <= UPPER_HEX_DIGITS:
        return "near"
    return int(digits, 16)


def _u16(data, at):
    return int.from_bytes(data[at:at + 2], "little")


def _node_extent(data, position, bound):
    """The length the tool names for a node fault: the bytes left, or the length field."""
    left = bound - position
    return left if left < 4 else _u16(data, position + 2)


def _describe(code, message, data, position, bound, base, codes):
    text = f"{message} at byte {position + base}"
    if code in (codes.E_NODE_TOO_SHORT, codes.E_NODE_PAST_END, codes.E_END_NODE_WITH_DATA):
        text += f" (length {_node_extent(data, position, bound)})"
    return text


def _path_size(data, offset, end):
    """Bytes of the whole path at offset, end node included; None when it is malformed."""
    at = offset
    while end - at >= 4:
        length = _u16(data, at + 2)
        if length < 4 or length > end - at:
            return None
        if data[at] == 0x7F and data[at + 1] == 0xFF:
            return at + length - offset if length == 4 else None
        at += length
    return None


def _optional_data_text(data):
    """Optional data that is a UCS-2 string of printable ASCII, one final zero allowed."""
    if len(data) % 2:
        return None
    chars = [_u16(data, at) for at in range(0, len(data), 2)]
    if chars and chars[-1] == 0:
        chars.pop()
    if not chars or any(not 0x20 <= c <= 0x7E for c in chars):
        return None
    return "".join(map(chr, chars))


def _entry(name, data, api):
    """One load option's fields as far as they could be read, and the first fault."""
    entry = {"name": name, "attributes": None, "active": None, "description": None,
             "paths": [], "optional_data_hex": None, "optional_data_text": None, "error": None}
    try:
        api.decode_load_option(data)
        fault = None
    except api.Error as error:
        fault = error
    if len(data) >= 4:
        entry["attributes"] = int.from_bytes(data[:4], "little")
        entry["active"] = bool(entry["attributes"] & LOAD_OPTION_ACTIVE)
    if fault is not None:
        bound = len(data)
        if len(data) >= 6:
            bound = min(_list_offset(data) + _u16(data, 4), len(data))
        entry["error"] = _describe(fault.code, fault.message, data, fault.position, bound,
                                   ATTRIBUTES_SIZE, api)
        if fault.code in (api.E_OPTION_TRUNCATED, api.E_DESCRIPTION_UNTERMINATED):
            return entry
    list_offset = _list_offset(data)
    entry["description"] = data[6:list_offset - 2].decode("utf-16-le", "surrogatepass")
    list_end = min(list_offset + _u16(data, 4), len(data))
    offset = list_offset
    while offset < list_end:
        size = _path_size(data, offset, list_end)
        if size is None:
            break  # the fault already told
        try:
            entry["paths"].append(api.to_text(data[offset:offset + size]))
        except api.Error as error:  # only a refused allocation, as the measure passed
            entry["error"] = entry["error"] or _describe(error.code, error.message, data,
                                                         offset + error.position, list_end,
                                                         ATTRIBUTES_SIZE, api)
            fault = fault or error
            break
        offset += size
    if fault is None:
        optional = data[list_end:]
        entry["optional_data_hex"] = optional.hex().upper()
        entry["optional_data_text"] = _optional_data_text(optional)
    return entry


def _list_offset(data):
    """Where the file path list starts: past the description's zero terminator."""
    at = 6
    while at + 2 <= len(data) and _u16(data, at) != 0:
        at += 2
    return at + 2


MACHINE_VARIABLES = "/sys/firmware/efi/efivars"


def missing_efivarfs(directory):
    """The tool's words when the machine's own directory is not a mounted efivarfs (not
    booted with UEFI, or not mounted); None for it mounted, or for any other directory."""
    if directory != MACHINE_VARIABLES:
        return None
    try:
        with open("/proc/self/mountinfo", encoding="utf-8", errors="replace") as mounts:
            for line in mounts:
                fields, _, rest = line.partition(" - ")
                mount_point = fields.split(" ")[4] if len(fields.split(" ")) > 4 else ""
                if mount_point == directory and rest.split(" ")[0] == "efivarfs":
                    return None
    except OSError:
        pass
    return (f"no efivarfs at {directory} (not booted with UEFI, or not mounted: "
            f"mount -t efivarfs none {directory})")


def read_boot_entries(directory, api):
    globals_ = {}
    options = [{} for _ in OPTION_KINDS]
    ignored = set()
    fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        for file_name in os.listdir(fd):
            if len(file_name) <= len(GLOBAL_SUFFIX) or not file_name.endswith(GLOBAL_SUFFIX):
                continue
            name = file_name[:-len(GLOBAL_SUFFIX)]
            if name in [n for n, _ in NUMBER_VARIABLES] + [o for _, o in OPTION_KINDS]:
                globals_[name] = file_name
            for kind, (prefix, _) in enumerate(OPTION_KINDS):
                number = _option_number(name, prefix)
                if number == "near":
                    ignored.add(name)
                elif number is not None:
                    options[kind][number] = file_name

        document = {}
        errors = []
        for name, option_number in NUMBER_VARIABLES:
            value = None
            if name in globals_:
                data, error = _read_variable(fd, globals_[name])
                if error is None and len(data) != 2:
                    error = f"{len(data)} bytes of data, not a 2-byte number"
                if error is None:
                    number = _u16(data, 0)
                    value = f"{number:04X}" if option_number else number
                else:
                    errors.append({"name": name, "error": error})
            document[name] = value
        entries = []
        missing = []  # entries an order names that have no variable
        for kind, (prefix, order_name) in enumerate(OPTION_KINDS):
            order = None
            if order_name in globals_:
                data, error = _read_variable(fd, globals_[order_name])
                if error is None and len(data) % 2:
                    error = f"{len(data)} bytes of data, not a list of 2-byte numbers"
                if error is None:
                    order = [_u16(data, at) for at in range(0, len(data), 2)]
                else:
                    errors.append({"name": order_name, "error": error})
            document[order_name] = None if order is None else [f"{n:04X}" for n in order]
            numbers = []
            for number in order or []:
                if number in options[kind] and number not in numbers:
                    numbers.append(number)
                name = f"{prefix}{number:04X}"
                if number not in options[kind] and name not in missing:
                    missing.append(name)
            numbers += [n for n in sorted(options[kind]) if n not in numbers]
            for number in numbers:
                name = f"{prefix}{number:04X}"
                data, error = _read_variable(fd, options[kind][number])
                if error is None:
                    entries.append(_entry(name, data, api))
                else:
                    entries.append({"name": name, "attributes": None, "active": None,
                                    "description": None, "paths": [], "optional_data_hex": None,
                                    "optional_data_text": None, "error": error})
    finally:
        os.close(fd)
    document["entries"] = entries
    document["ignored"] = sorted(ignored)
    document["missing"] = missing
    document["errors"] = errors
    return document
