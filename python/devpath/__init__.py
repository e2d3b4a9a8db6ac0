# SPDX-License-Identifier: MIT
"""UEFI device path text and bytes, and EFI load options, over libdevpath.

    >>> import devpath
    >>> devpath.from_text("PciRoot(0x0)/Pci(0x1F,0x2)").hex().upper()
    '02010C00D041030A0000000001010600021F7FFF0400'
    >>> devpath.to_text(bytes.fromhex("01010600021F7FFF0400"))
    'Pci(0x1F,0x2)'

Bad input raises devpath.Error, whose .position counts from 0: characters of a text input
(Python's own indices into the str given, as the devpath tool and the C interface count
them), or bytes of a binary input.
"""

import ctypes
import os
import pathlib

try:
    from . import _library
except ImportError:
    # The source tree's python/devpath has no _library.py: the build writes it.
    raise ImportError(
        "devpath: this is the module of the source tree, without the built library; "
        "install it with `pip install .` (or `cmake --install`) and import that one"
    ) from None
from . import _efivarfs

__all__ = [
    "Error",
    "LoadOption",
    "from_text",
    "to_text",
    "node_from_text",
    "node_to_text",
    "decode_load_option",
    "encode_load_option",
    "boot_entries",
    "size",
    "nodes",
    "append",
    "append_node",
    "append_instance",
    "is_multi_instance",
]

# The DEVPATH_E_* codes of <devpath/devpath.h>.
E_INVALID_ARGUMENT = 1
E_UNKNOWN_FLAGS = 2
E_NO_MEMORY = 3
E_BAD_UTF8 = 4
E_UNSUPPORTED_CHARACTER = 5
E_UNKNOWN_KEYWORD = 6
E_UNBALANCED_PARENTHESES = 7
E_TEXT_AFTER_PARAMETERS = 8
E_EMPTY_NODE = 9
E_PARSER_FAILED = 10
E_FILE_PATH_TOO_LONG = 11
E_END_NODE_IN_TEXT = 12
E_NOT_ONE_NODE = 13
E_NODE_TOO_SHORT = 14
E_NODE_PAST_END = 15
E_MISSING_END = 16
E_END_NODE_WITH_DATA = 17
E_BYTES_AFTER_END = 18
E_NODE_LENGTH_MISMATCH = 19
E_OPTION_TRUNCATED = 20
E_DESCRIPTION_UNTERMINATED = 21
E_FILE_PATH_LIST_PAST_END = 22
E_FILE_PATH_LIST_EMPTY = 23
E_END_NODE_ALONE = 24
E_FILE_PATH_LIST_TOO_LONG = 25
E_PARAMETER_MISMATCH = 26  # strict=True: a parameter that does not fit its field
E_KEYWORD_AS_FILE_PATH = 27  # strict=True: PciRoot without parentheses, a file path node
E_FILE_PATH_SPLIT = 28  # strict=True: HD(...)/EFI/x.efi, where \EFI\x.efi was meant

_DISPLAY_ONLY = 1
_SHORTCUTS = 2
_ROUND_TRIP = 4
_STRICT = 8


class Error(ValueError):
    """A text or bytes the library rejects: .code (an E_* value), .position (from 0:
    characters of a text, bytes of binary input), .message (the reason) and .node (the text
    of the node at fault, or the bytes of its header; None when the fault is in no node)."""

    def __init__(self, code, position, message, unit="character", node=None):
        if isinstance(node, str):
            shown = node if len(node) <= 60 else node[:57] + "..."
            text = f"{message} {shown!r} at {unit} {position}"
        elif node:
            text = f"{message} at {unit} {position} (node {node.hex().upper()})"
        else:
            text = f"{message} at {unit} {position}"
        super().__init__(text)
        self.code = code
        self.position = position
        self.message = message
        self.node = node


class LoadOption:
    """A decoded EFI load option (the data of a Boot#### variable)."""

    def __init__(self, attributes, description, paths, optional_data):
        self.attributes = attributes
        self.description = description
        self.paths = paths
        self.optional_data = optional_data

    def __repr__(self):
        return (
            f"LoadOption(attributes={self.attributes:#x}, description={self.description!r}, "
            f"paths={self.paths!r}, optional_data={self.optional_data!r})"
        )


_ERROR_NODE_SIZE = 128  # DEVPATH_ERROR_NODE_SIZE


class _Error(ctypes.Structure):
    _fields_ = [
        ("code", ctypes.c_int),
        ("position", ctypes.c_size_t),
        ("message", ctypes.c_char_p),
        ("node", ctypes.c_char * _ERROR_NODE_SIZE),
    ]


class _LoadOption(ctypes.Structure):
    _fields_ = [
        ("attributes", ctypes.c_uint32),
        ("description", ctypes.c_char_p),
        ("path_count", ctypes.c_size_t),
        ("paths", ctypes.POINTER(ctypes.c_char_p)),
        ("optional_data", ctypes.c_void_p),
        ("optional_data_size", ctypes.c_size_t),
    ]


LIBRARY_PATH = pathlib.Path(
    os.path.normpath(pathlib.Path(__file__).resolve().parent / _library.RELATIVE_PATH)
)
try:
    _lib = ctypes.CDLL(str(LIBRARY_PATH))
except OSError as failure:
    raise ImportError(f"devpath: cannot load {LIBRARY_PATH}: {failure}") from failure

_BytesOut = ctypes.POINTER(ctypes.c_void_p)
_ErrorOut = ctypes.POINTER(_Error)

for _name in ("devpath_from_text", "devpath_node_from_text"):
    _function = getattr(_lib, _name)
    _function.argtypes = [ctypes.c_char_p, _BytesOut, ctypes.POINTER(ctypes.c_size_t), _ErrorOut]
    _function.restype = ctypes.c_int
for _name in ("devpath_from_text_flags", "devpath_node_from_text_flags"):
    _function = getattr(_lib, _name)
    _function.argtypes = [ctypes.c_char_p, ctypes.c_uint, _BytesOut,
                          ctypes.POINTER(ctypes.c_size_t), _ErrorOut]
    _function.restype = ctypes.c_int
for _name in ("devpath_to_text", "devpath_node_to_text"):
    _function = getattr(_lib, _name)
    _function.argtypes = [
        ctypes.c_char_p,
        ctypes.c_size_t,
        ctypes.c_uint,
        _BytesOut,
        _ErrorOut,
    ]
    _function.restype = ctypes.c_int
_lib.devpath_decode_load_option.argtypes = [
    ctypes.c_char_p,
    ctypes.c_size_t,
    ctypes.POINTER(_LoadOption),
    _ErrorOut,
]
_lib.devpath_decode_load_option.restype = ctypes.c_int
_lib.devpath_free_load_option.argtypes = [ctypes.POINTER(_LoadOption)]
_lib.devpath_free_load_option.restype = None
_lib.devpath_free.argtypes = [ctypes.c_void_p]
_lib.devpath_free.restype = None
_lib.devpath_encode_load_option.argtypes = [
    ctypes.POINTER(_LoadOption),
    _BytesOut,
    ctypes.POINTER(ctypes.c_size_t),
    _ErrorOut,
]
_lib.devpath_encode_load_option.restype = ctypes.c_int
_lib.devpath_version.argtypes = []
_lib.devpath_version.restype = ctypes.c_char_p
_lib.devpath_size.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
_lib.devpath_size.restype = ctypes.c_size_t
_lib.devpath_next_node.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_lib.devpath_next_node.restype = ctypes.c_void_p
for _name in ("devpath_append", "devpath_append_node", "devpath_append_instance"):
    _function = getattr(_lib, _name)
    _function.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
                          _BytesOut, ctypes.POINTER(ctypes.c_size_t), _ErrorOut]
    _function.restype = ctypes.c_int
_lib.devpath_is_multi_instance.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
_lib.devpath_is_multi_instance.restype = ctypes.c_int

__version__ = _lib.devpath_version().decode("ascii")


# The codes whose position starts a node, of a text or of bytes.
_TEXT_NODE_CODES = {
    E_UNKNOWN_KEYWORD, E_UNBALANCED_PARENTHESES, E_TEXT_AFTER_PARAMETERS, E_PARSER_FAILED,
    E_FILE_PATH_TOO_LONG, E_END_NODE_IN_TEXT, E_KEYWORD_AS_FILE_PATH, E_FILE_PATH_SPLIT,
}
_BINARY_NODE_CODES = {
    E_NODE_TOO_SHORT, E_NODE_PAST_END, E_END_NODE_WITH_DATA, E_NODE_LENGTH_MISMATCH,
    E_END_NODE_ALONE,
}


def _node_text(text, start):
    """The node text that starts at start: up to a separator outside parentheses."""
    depth = 0
    for at in range(start, len(text)):
        if text[at] == "(":
            depth += 1
        elif text[at] == ")" and depth:
            depth -= 1
        elif depth == 0 and text[at] in "/,":
            return text[start:at]
    return text[start:]


def _raise(error, unit, given=None):
    node = None
    if isinstance(given, str) and error.code in _TEXT_NODE_CODES:
        node = _node_text(given, error.position)
    elif isinstance(given, bytes) and error.code in _BINARY_NODE_CODES:
        node = given[error.position:error.position + 4]
    if node is None and error.node:
        # The library's own note of the node (a text's cut to fit its field): for an input
        # given here, the node whose parameter does not fit, or any other the library names.
        node = error.node.decode("utf-8") if unit == "character" else bytes.fromhex(
            error.node.decode("ascii"))
    raise Error(error.code, error.position, error.message.decode("utf-8"), unit, node)


def _encode(text):
    if not isinstance(text, str):
        raise TypeError(f"device path text must be str, not {type(text).__name__}")
    # The C interface reads up to the first zero character; such a text has no meaning.
    zero = text.find("\0")
    if zero >= 0:
        raise Error(E_INVALID_ARGUMENT, zero, "zero character in the text")
    # Unpaired surrogates go through as they are, for the library to reject.
    return text.encode("utf-8", "surrogatepass")


def _bytes(data, what="device path bytes"):
    # bytes(4) would be four zero bytes and bytes([2, 1]) a list's: only a buffer will do.
    if isinstance(data, str):
        raise TypeError(f"{what} must be bytes-like, not str")
    try:
        return memoryview(data).tobytes()
    except TypeError:
        raise TypeError(f"{what} must be bytes-like, not {type(data).__name__}") from None


def _flags(display_only, shortcuts, round_trip):
    return (
        (_DISPLAY_ONLY if display_only else 0)
        | (_SHORTCUTS if shortcuts else 0)
        | (_ROUND_TRIP if round_trip else 0)
    )


def _parse(function, text):
    encoded = _encode(text)
    out = ctypes.c_void_p()
    size = ctypes.c_size_t()
    error = _Error()
    if function(encoded, ctypes.byref(out), ctypes.byref(size), ctypes.byref(error)) != 0:
        _raise(error, "character", text)
    try:
        return ctypes.string_at(out, size.value)
    finally:
        _lib.devpath_free(out)


def _print(function, data, flags):
    data = _bytes(data)
    out = ctypes.c_void_p()
    error = _Error()
    if function(data, len(data), flags, ctypes.byref(out), ctypes.byref(error)) != 0:
        _raise(error, "byte", data)
    try:
        return ctypes.string_at(out).decode("utf-8")
    finally:
        _lib.devpath_free(out)


def _strict(function):
    """The reading with DEVPATH_STRICT, in the plain reading's call shape."""
    return lambda text, out, size, error: function(text, _STRICT, out, size, error)


def from_text(text, strict=False):
    """A whole path's text to its bytes, end node included. With strict=True a parameter
    that does not fit its field (such as "1F" for a hexadecimal field without its 0x)
    raises Error with code E_PARAMETER_MISMATCH at the parameter's position, a keyword
    without parentheses (PciRoot, a file path node of that name) E_KEYWORD_AS_FILE_PATH,
    and file path nodes after a media node written with "/" (HD(...)/EFI/debian/x.efi)
    E_FILE_PATH_SPLIT, each at its node."""
    if strict:
        return _parse(_strict(_lib.devpath_from_text_flags), text)
    return _parse(_lib.devpath_from_text, text)


def node_from_text(text, strict=False):
    """One node's text to its bytes; strict=True as for from_text."""
    if strict:
        return _parse(_strict(_lib.devpath_node_from_text_flags), text)
    return _parse(_lib.devpath_node_from_text, text)


def to_text(data, display_only=False, shortcuts=False, round_trip=False):
    """A whole path's bytes (exactly one path, end node included) to its text."""
    return _print(_lib.devpath_to_text, data, _flags(display_only, shortcuts, round_trip))


def node_to_text(data, display_only=False, shortcuts=False, round_trip=False):
    """One node's bytes to its text; the node's length field must count them all."""
    return _print(_lib.devpath_node_to_text, data, _flags(display_only, shortcuts, round_trip))


def decode_load_option(data):
    """An EFI load option's bytes to a LoadOption; each path is printed without flags."""
    data = _bytes(data)
    decoded = _LoadOption()
    error = _Error()
    if _lib.devpath_decode_load_option(data, len(data), ctypes.byref(decoded), ctypes.byref(error)):
        _raise(error, "byte", data)
    try:
        return LoadOption(
            decoded.attributes,
            decoded.description.decode("utf-8"),
            [decoded.paths[i].decode("utf-8") for i in range(decoded.path_count)],
            ctypes.string_at(decoded.optional_data, decoded.optional_data_size)
            if decoded.optional_data_size
            else b"",
        )
    finally:
        _lib.devpath_free_load_option(ctypes.byref(decoded))


def encode_load_option(description, paths, attributes=1, optional_data=b"", strict=False):
    """An EFI load option's bytes, the inverse of decode_load_option: each item of paths is
    a whole path's text (str) or bytes (end node included); the bytes are those of
    `devpath make-load-option`. With strict=True each path text is read as from_text reads
    it with strict=True, and the first that does not fit raises its Error; path bytes are
    taken as they are."""
    encoded_description = _encode(description)
    if isinstance(paths, (str, bytes, bytearray, memoryview)):
        raise TypeError("paths must be a list of path texts or path bytes, not one path")
    texts = []
    for path in paths:
        if isinstance(path, str):
            # A bad text raises its own error, naming its node; strict is checked here, once.
            from_text(path, strict)
            texts.append(_encode(path))
        else:
            # The round-trip text reads back to the very same bytes, which the strict check
            # has no say over.
            texts.append(to_text(_bytes(path, "a path"), round_trip=True).encode("utf-8"))
    if not isinstance(attributes, int) or isinstance(attributes, bool):
        raise TypeError(f"attributes must be int, not {type(attributes).__name__}")
    if not 0 <= attributes <= 0xFFFFFFFF:
        raise ValueError(f"attributes {attributes:#x} do not fit in 32 bits")
    data = _bytes(optional_data, "optional data")
    array = (ctypes.c_char_p * max(len(texts), 1))(*texts)
    buffer = ctypes.create_string_buffer(data, len(data))
    option = _LoadOption(attributes, encoded_description, len(texts),
                         ctypes.cast(array, ctypes.POINTER(ctypes.c_char_p)),
                         ctypes.cast(buffer, ctypes.c_void_p) if data else None, len(data))
    out = ctypes.c_void_p()
    size = ctypes.c_size_t()
    error = _Error()
    if _lib.devpath_encode_load_option(ctypes.byref(option), ctypes.byref(out),
                                       ctypes.byref(size), ctypes.byref(error)):
        _raise(error, "character")
    try:
        return ctypes.string_at(out, size.value)
    finally:
        _lib.devpath_free(out)


def boot_entries(dir=None):
    """The Boot####, Driver#### and SysPrep#### options of an efivarfs directory (the
    machine's own when dir is None), in the order of their order variables, with BootCurrent,
    BootNext and Timeout: the document `devpath boot-entries --json --dir DIR` prints. A
    variable that cannot be read or decoded is reported in it, never raised. With dir None
    on a machine without a mounted efivarfs, OSError (ENODEV) with the tool's words."""
    import errno
    import sys
    directory = _efivarfs.MACHINE_VARIABLES if dir is None else os.fspath(dir)
    problem = _efivarfs.missing_efivarfs(directory)
    if problem is not None:
        raise OSError(errno.ENODEV, problem)
    return _efivarfs.read_boot_entries(directory, sys.modules[__name__])


# ---- Paths as bytes: the library's path helpers ----

def _path_or_none(data, what):
    return None if data is None else _bytes(data, what)


def _join(function, first, second):
    out = ctypes.c_void_p()
    size = ctypes.c_size_t()
    error = _Error()
    if function(first, 0 if first is None else len(first), second,
                0 if second is None else len(second), ctypes.byref(out), ctypes.byref(size),
                ctypes.byref(error)):
        _raise(error, "byte")
    try:
        return ctypes.string_at(out, size.value)
    finally:
        _lib.devpath_free(out)


def size(path):
    """The size of the path at the start of path (bytes-like), its end node included;
    bytes after its end-of-path node are not read. A malformed path raises Error."""
    data = _bytes(path)
    measured = _lib.devpath_size(data, len(data))
    if measured == 0:
        _join(_lib.devpath_append, data, None)  # raises the path's error
    return measured


def nodes(path):
    """An iterator over the bytes of each node of the path, end-of-instance nodes included,
    up to its end-of-path node (not given). A malformed path raises Error here."""
    data = _bytes(path)
    length = size(data)
    buffer = ctypes.create_string_buffer(data[:length], length)
    start = ctypes.addressof(buffer)
    found = []
    node = start
    while node is not None:
        offset = node - start
        node_bytes = data[offset:offset + int.from_bytes(data[offset + 2:offset + 4], "little")]
        if node_bytes[:2] != b"\x7f\xff":
            found.append(node_bytes)
        node = _lib.devpath_next_node(node, start + length)
    return iter(found)


def append(first, second):
    """A new path: first without its end node, then second. Either may be None, as the
    firmware's utilities take a null path: None and a path give a copy of the path, two
    Nones the end node alone."""
    return _join(_lib.devpath_append, _path_or_none(first, "a path"),
                 _path_or_none(second, "a path"))


def append_node(path, node):
    """A new path: path (None: no nodes) with node (the bytes its length field counts)
    before its end node; a node of None copies the path."""
    return _join(_lib.devpath_append_node, _path_or_none(path, "a path"),
                 _path_or_none(node, "a node"))


def append_instance(path, instance):
    """A new path: path (None: none), an end-of-instance node, then instance."""
    if instance is None:
        raise TypeError("instance must be bytes-like, not None")
    return _join(_lib.devpath_append_instance, _path_or_none(path, "a path"),
                 _bytes(instance, "an instance"))


def is_multi_instance(path):
    """True when the path holds an end-of-instance node before its end. A malformed path
    raises Error."""
    data = _bytes(path)
    size(data)
    return _lib.devpath_is_multi_instance(data, len(data)) == 1
