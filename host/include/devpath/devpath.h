/* SPDX-License-Identifier: MIT */
/* Device path text and bytes for hosted programs: a C interface to the device path
 * library, in UTF-8, with results from malloc.
 *
 * No set-up call: the first call starts the library, once, from whichever thread gets
 * there first, and every function may run on several threads at once.
 *
 * Each function returns 0 (DEVPATH_OK) or a DEVPATH_E_* code. On failure nothing is
 * written to the outputs; the error, when its pointer is not null, receives the code,
 * the position of the fault and a static English message. A position counts from 0: in a
 * text input, characters of the text as given (a character of two or more UTF-8 bytes counts
 * one), as the devpath tool and the Python module count them; in a binary input, bytes. Texts are
 * UTF-8 with characters up to U+FFFF (device path text is UCS-2; a load option's description
 * takes any character, one beyond U+FFFF as a surrogate pair); in printed text a surrogate pair
 * becomes its character and an unpaired surrogate, which UTF-8 cannot carry, becomes U+FFFD. Every
 * result is given back with devpath_free (devpath_free_load_option for a load option). */
#ifndef DEVPATH_DEVPATH_H
#define DEVPATH_DEVPATH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; devpath_version() gives the library's. */
#define DEVPATH_VERSION_MAJOR 1
#define DEVPATH_VERSION_MINOR 0
#define DEVPATH_VERSION_PATCH 0
#define DEVPATH_VERSION "1.0.0"

/* Printing flags. Without any, each node prints its own text, as firmware shows it. With
 * DEVPATH_ROUND_TRIP alone, a node whose text would read back to other bytes prints in the
 * generic form (such as Msg(0xE,...)), so the whole text parses back to the same bytes;
 * so does a node whose text holds a surrogate, paired or not, since these texts carry
 * neither an unpaired surrogate nor a character beyond U+FFFF back in. */
#define DEVPATH_DISPLAY_ONLY 1u /* the shorter text meant for display */
#define DEVPATH_SHORTCUTS 2u    /* shortcut keywords where a node kind has them */
#define DEVPATH_ROUND_TRIP 4u

/* Reading flag of devpath_from_text_flags, devpath_node_from_text_flags and
 * devpath_encode_load_option_flags: each parameter must fit its field (a number of the
 * field's width with its 0x where the field is hexadecimal, a GUID, an IP address, a word
 * of the field's list, an EISA id, hexadecimal bytes of the field's length, text a node keeps
 * in 8 bits without a character beyond U+00FF, no parameter missing or beyond those the
 * keyword takes); else DEVPATH_E_PARAMETER_MISMATCH. A node
 * that is exactly a keyword without parentheses ("PciRoot", read as a file path node of
 * that name) is DEVPATH_E_KEYWORD_AS_FILE_PATH, and two or more file path nodes straight
 * after a media node, written with "/" and holding no "\" (HD(...)/EFI/debian/x.efi, where
 * \EFI\debian\x.efi is one node), DEVPATH_E_FILE_PATH_SPLIT. These are what the devpath
 * tool's --strict refuses. Without the flag a text reads as firmware reads it, where "1F"
 * is 0x1 and "0x1FF" in an 8-bit field is 0xFF. */
#define DEVPATH_STRICT 8u

#define DEVPATH_OK 0
/* Calls and memory. */
#define DEVPATH_E_INVALID_ARGUMENT 1 /* a required pointer is null */
#define DEVPATH_E_UNKNOWN_FLAGS 2    /* flag bits other than the DEVPATH_ flags */
#define DEVPATH_E_NO_MEMORY 3
/* Text input; the position counts characters from 0. */
#define DEVPATH_E_BAD_UTF8 4
#define DEVPATH_E_UNSUPPORTED_CHARACTER 5 /* beyond U+FFFF */
#define DEVPATH_E_UNKNOWN_KEYWORD 6
#define DEVPATH_E_UNBALANCED_PARENTHESES 7
#define DEVPATH_E_TEXT_AFTER_PARAMETERS 8 /* a node that does not end at its ")" */
#define DEVPATH_E_EMPTY_NODE 9
#define DEVPATH_E_PARSER_FAILED 10 /* the keyword's parser built no node */
#define DEVPATH_E_FILE_PATH_TOO_LONG 11
#define DEVPATH_E_END_NODE_IN_TEXT 12
#define DEVPATH_E_NOT_ONE_NODE 13 /* node text holding a separator outside parentheses */
/* Binary input; the position counts bytes from 0. */
#define DEVPATH_E_NODE_TOO_SHORT 14 /* a length field below the 4 header bytes */
#define DEVPATH_E_NODE_PAST_END 15  /* a node running past the bytes given */
#define DEVPATH_E_MISSING_END 16    /* no end-of-path node */
#define DEVPATH_E_END_NODE_WITH_DATA 17
#define DEVPATH_E_BYTES_AFTER_END 18      /* bytes after the end-of-path node */
#define DEVPATH_E_NODE_LENGTH_MISMATCH 19 /* a node's length field not counting its bytes */
#define DEVPATH_E_OPTION_TRUNCATED 20     /* a load option shorter than its 6-byte header */
#define DEVPATH_E_DESCRIPTION_UNTERMINATED 21
#define DEVPATH_E_FILE_PATH_LIST_PAST_END 22
#define DEVPATH_E_FILE_PATH_LIST_EMPTY 23
#define DEVPATH_E_END_NODE_ALONE 24          /* an end-of-path node: no text of its own */
#define DEVPATH_E_FILE_PATH_LIST_TOO_LONG 25 /* more than the 65535 bytes an option counts */
/* DEVPATH_STRICT: a parameter that does not fit its field; the position is the
 * parameter's first character (the node's ")" for a missing one). */
#define DEVPATH_E_PARAMETER_MISMATCH 26
/* DEVPATH_STRICT: the position is the node's first character (the first of the file path
 * nodes for DEVPATH_E_FILE_PATH_SPLIT). */
#define DEVPATH_E_KEYWORD_AS_FILE_PATH 27
#define DEVPATH_E_FILE_PATH_SPLIT 28

/* Room for the node at fault in struct devpath_error, its terminator included. */
#define DEVPATH_ERROR_NODE_SIZE 128

/* The error of a call that failed: its code, position, message and node at fault. */
struct devpath_error {
  int code;
  size_t position;
  const char* message; /* static; never freed */
  /* The node at fault, zero-terminated, empty when the fault lies in no node: for a text,
   * the UTF-8 text of the node that holds the position (up to the separator "/" or ","
   * outside parentheses that ends it), cut at a character boundary to at most
   * DEVPATH_ERROR_NODE_SIZE - 1 bytes; for bytes, the node's header bytes there (up to
   * 4) as upper-case hexadecimal. */
  char node[DEVPATH_ERROR_NODE_SIZE];
};

/* A whole path's text (nodes separated by "/", instances by ",") to its bytes, end
 * node included. */
int devpath_from_text(const char* text, uint8_t** bytes, size_t* size, struct devpath_error* error);

/* devpath_from_text and devpath_node_from_text with reading flags: 0 or DEVPATH_STRICT.
 * A text that does not parse gives its usual error; under DEVPATH_STRICT one that parses
 * but reads as something other than it says gives the first of what DEVPATH_STRICT names,
 * in the order of the text. */
int devpath_from_text_flags(const char* text, unsigned flags, uint8_t** bytes, size_t* size,
                            struct devpath_error* error);
int devpath_node_from_text_flags(const char* text, unsigned flags, uint8_t** bytes, size_t* size,
                                 struct devpath_error* error);

/* A whole path's bytes, exactly size of them, to its text. */
int devpath_to_text(const uint8_t* bytes, size_t size, unsigned flags, char** text,
                    struct devpath_error* error);

/* One node's text to its bytes (no end node). */
int devpath_node_from_text(const char* text, uint8_t** bytes, size_t* size,
                           struct devpath_error* error);

/* One node's bytes, whose length field counts exactly size bytes, to its text. The
 * end-of-path node is no node of its own: it ends a path, its text is the end of the path's
 * text, and devpath_node_from_text refuses "Path(0x7F,0xFF)" as it refuses these bytes. */
int devpath_node_to_text(const uint8_t* bytes, size_t size, unsigned flags, char** text,
                         struct devpath_error* error);

/* An EFI load option, the data of a Boot#### variable. The decoder fills it with blocks of
 * its own, which devpath_free_load_option gives back; the encoder only reads it. */
struct devpath_load_option {
  uint32_t attributes;
  const char* description; /* UTF-8 */
  size_t path_count;
  const char* const* paths;     /* each device path of the file path list, printed without
                                   flags */
  const uint8_t* optional_data; /* null when optional_data_size is 0 */
  size_t optional_data_size;
};
int devpath_decode_load_option(const uint8_t* option, size_t size, struct devpath_load_option* out,
                               struct devpath_error* error);
/* Frees what the decoder allocated and zeroes the structure; a null pointer is ignored. */
void devpath_free_load_option(struct devpath_load_option* option);

/* The inverse of devpath_decode_load_option: the option's bytes from its attributes, its
 * description, its path_count path texts (each a whole path, read as devpath_from_text
 * reads it) and its optional data (may be null when optional_data_size is 0), the bytes
 * `devpath make-load-option` writes. A text error's position counts characters of the
 * first text that fails: the description is read first, then the paths in order. At least
 * one path is needed (DEVPATH_E_FILE_PATH_LIST_EMPTY), and the paths' bytes together fit
 * in 65535 (DEVPATH_E_FILE_PATH_LIST_TOO_LONG, position 0). */
int devpath_encode_load_option(const struct devpath_load_option* option, uint8_t** bytes,
                               size_t* size, struct devpath_error* error);
/* The same with reading flags, 0 or DEVPATH_STRICT: under DEVPATH_STRICT each path text
 * that parses is checked as devpath_from_text_flags checks it, and the first path that
 * fails gives its error, the position counting characters of that path. */
int devpath_encode_load_option_flags(const struct devpath_load_option* option, unsigned flags,
                                     uint8_t** bytes, size_t* size, struct devpath_error* error);

/* The library's version, such as "1.0.0": the DEVPATH_VERSION it was built with. */
const char* devpath_version(void);

/* Frees a text or bytes result; a null pointer is ignored. */
void devpath_free(void* p);

/* Path helpers: the device path utilities on binary paths, with the published rules for
 * null arguments and end nodes. A path is the bytes up to and including its end-of-path
 * node (type 0x7F, subtype 0xFF); end-of-instance nodes (0x7F, 0x01) separate its
 * instances. Each path argument comes with the size of the room it lies in: the path is
 * measured within it, nothing past its end-of-path node is read, and it must be well
 * formed (every node at least 4 bytes and inside the room, an end-of-path node without
 * data). A null path argument with size 0 is absent; with another size it is
 * DEVPATH_E_INVALID_ARGUMENT. A malformed argument gives the error of devpath_to_text for
 * it, its position counting bytes of that argument (the first one is checked first). */

/* The path's size in bytes, its end node included; 0 for null, or when the path is
 * malformed or does not end within max bytes. */
size_t devpath_size(const uint8_t* path, size_t max);

/* The node after node, whole (its 4-byte header and its length) before end; NULL when
 * node or end is null, node is not whole before end, node is the end-of-path node, or the
 * next node is not whole before end. Walks a path measured with devpath_size:
 *   for (const uint8_t* n = path; n != NULL; n = devpath_next_node(n, path + size)) ...
 * visits every node, the end-of-path node last. */
const uint8_t* devpath_next_node(const uint8_t* node, const uint8_t* end);

/* A new path: a without its end node, then b with its end node. An absent a gives a copy
 * of b, an absent b a copy of a, both absent the end-of-path node alone. */
int devpath_append(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size, uint8_t** out,
                   size_t* out_size, struct devpath_error* error);

/* A new path: the path without its end node, the node (its length field counts its bytes,
 * at least 4 and at most node_size), then an end-of-path node. An absent node gives a copy
 * of the path, an absent path a path of the node alone. A node of 4 bytes, such as an
 * end-of-instance node, is appended like any other; so is an end-of-path node, which then
 * ends the result's path early (devpath_size of the result is less than out_size). */
int devpath_append_node(const uint8_t* path, size_t path_size, const uint8_t* node,
                        size_t node_size, uint8_t** out, size_t* out_size,
                        struct devpath_error* error);

/* A new path: the path without its end node, an end-of-instance node, then the instance
 * with its end node. An absent path gives a copy of the instance; an absent instance is
 * DEVPATH_E_INVALID_ARGUMENT. */
int devpath_append_instance(const uint8_t* path, size_t path_size, const uint8_t* instance,
                            size_t instance_size, uint8_t** out, size_t* out_size,
                            struct devpath_error* error);

/* 1 when the path holds an end-of-instance node before its end; 0 otherwise, and for a
 * null or malformed path. */
int devpath_is_multi_instance(const uint8_t* path, size_t size);

/* A new node of that type, subtype and length: its header, then length - 4 zero bytes. A
 * length below 4 is DEVPATH_E_NODE_TOO_SHORT. */
int devpath_create_node(uint8_t type, uint8_t subtype, uint16_t length, uint8_t** node,
                        size_t* size, struct devpath_error* error);

#ifdef __cplusplus
}
#endif

#endif
