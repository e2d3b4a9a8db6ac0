"""UEFI device path text and bytes, and EFI load options, over libdevpath.

    >>> import devpath
    >>> devpath.from_text("PciRoot(0x0)/Pci(0x1F,0x2)").hex().upper()
    '02010C00D041030A0000000001010600021F7FFF0400'
    >>> devpath.to_text(bytes.fromhex("01010600021F7FFF0400"))
    'Pci(0x1F,0x2)'

Bad input raises devpath.Error, whose .position counts characters of a text input or
bytes of a binary input.
"""

import ctypes
import os
import pathlib

from . import _library

__all__ = [
    "Error",
    "LoadOption",
    "from_text",
    "to_text",
    "node_from_text",
    "node_to_text",
    "decode_load_option",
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

_DISPLAY_ONLY = 1
_SHORTCUTS = 2
_ROUND_TRIP = 4


class Error(ValueError):
    """A text or bytes the library rejects: .code (an E_* value), .position (characters of
    a text, bytes of binary input) and .message."""

    def __init__(self, code, position, message, unit="character"):
        super().__init__(f"{message} at {unit} {position}")
        self.code = code
        self.position = position
        self.message = message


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


class _Error(ctypes.Structure):
    _fields_ = [
        ("code", ctypes.c_int),
        ("position", ctypes.c_size_t),
        ("message", ctypes.c_char_p),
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


def _raise(error, unit):
    raise Error(error.code, error.position, error.message.decode("utf-8"), unit)


def _encode(text):
    if not isinstance(text, str):
        raise TypeError(f"device path text must be str, not {type(text).__name__}")
    # The C interface reads up to the first zero character; such a text has no meaning.
    zero = text.find("\0")
    if zero >= 0:
        raise Error(E_INVALID_ARGUMENT, zero, "zero character in the text")
    # Unpaired surrogates go through as they are, for the library to reject.
    return text.encode("utf-8", "surrogatepass")


def _bytes(data):
    if isinstance(data, str):
        raise TypeError("device path bytes must be bytes-like, not str")
    return bytes(data)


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
        _raise(error, "character")
    try:
        return ctypes.string_at(out, size.value)
    finally:
        _lib.devpath_free(out)


def _print(function, data, flags):
    data = _bytes(data)
    out = ctypes.c_void_p()
    error = _Error()
    if function(data, len(data), flags, ctypes.byref(out), ctypes.byref(error)) != 0:
        _raise(error, "byte")
    try:
        return ctypes.string_at(out).decode("utf-8")
    finally:
        _lib.devpath_free(out)


def from_text(text):
    """A whole path's text to its bytes, end node included."""
    return _parse(_lib.devpath_from_text, text)


def node_from_text(text):
    """One node's text to its bytes."""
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
        _raise(error, "byte")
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
