# SPDX-License-Identifier: MIT
# devpath_embed(TARGET NAME TEXT)
#
# Makes NAME.h, on TARGET's include path, holding the array NAME (in C++ 17 on
#   inline constexpr unsigned char NAME[] = {...};
# and in C 99 on static const unsigned char NAME[]): the bytes of the device path TEXT, end node included, as the devpath tool parses it at
# build time. A text the tool rejects fails the build with the tool's error. Write texts
# holding backslashes as bracket arguments: [[PciRoot(0x0)/\EFI\BOOT\BOOTX64.EFI]].
include_guard(GLOBAL)

function(devpath_embed Target Name Text)
  if(NOT TARGET ${Target})
    message(FATAL_ERROR "devpath_embed: no target ${Target}")
  endif()
  if(NOT Name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "devpath_embed: \"${Name}\" is not a C or C++ name")
  endif()
  if(NOT TARGET devpath::tool)
    message(FATAL_ERROR "devpath_embed: the devpath::tool target is missing")
  endif()
  set(Dir ${CMAKE_CURRENT_BINARY_DIR}/devpath_embed/${Target})
  set(Header ${Dir}/${Name}.h)
  set(TextFile ${Dir}/${Name}.txt)
  set(Script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/devpath_embed_header.cmake)

  # The text goes through a file, so no character of it meets a command line's quoting;
  # the file changes only with the text, and the header is remade only then.
  set(Old "")
  if(EXISTS ${TextFile})
    file(READ ${TextFile} Old)
  endif()
  if(NOT Old STREQUAL Text)
    file(WRITE ${TextFile} "${Text}")
  endif()

  add_custom_command(
    OUTPUT ${Header}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:devpath::tool> -DTEXT_FILE=${TextFile}
            -DNAME=${Name} -DOUTPUT=${Header} -P ${Script}
    DEPENDS ${TextFile} ${Script} devpath::tool
    COMMENT "devpath_embed: ${Name}.h"
    VERBATIM)
  target_sources(${Target} PRIVATE ${Header})
  target_include_directories(${Target} PRIVATE ${Dir})
endfunction()
