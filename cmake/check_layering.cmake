# SPDX-License-Identifier: MIT
# Fails when a file includes anything from a layer above its own: every include points
# down. Each wall is a set of folders and the folders none of their files may include.
#   cmake -DSOURCE_DIR=<repository> -P check_layering.cmake
#   cmake -DSOURCE_DIR=<repository> -DWALLS="<layers>:<forbidden>;..." -P check_layering.cmake
if(NOT DEFINED WALLS)
  set(WALLS
      # No image's entry is part of what the images and the host share.
      "base,print,devpath,platform:entry"
      # The firmware library and the platform layer know nothing of the host.
      "base,print,devpath,platform:host,tools"
      # The host layer, the C interface included, stands below the tool.
      "host:tools,entry")
endif()
set(Offenders "")
foreach(Wall IN LISTS WALLS)
  string(REPLACE ":" ";" Sides "${Wall}")
  list(GET Sides 0 Layers)
  list(GET Sides 1 Forbidden)
  string(REPLACE "," ";" Layers "${Layers}")
  string(REPLACE "," "|" Forbidden "${Forbidden}")
  set(Checked 0)
  foreach(Layer IN LISTS Layers)
    file(GLOB_RECURSE Files ${SOURCE_DIR}/${Layer}/*.h ${SOURCE_DIR}/${Layer}/*.cpp
         ${SOURCE_DIR}/${Layer}/*.inc)
    foreach(File IN LISTS Files)
      math(EXPR Checked "${Checked} + 1")
      file(STRINGS ${File} Includes
           REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\./)?(${Forbidden})/")
      foreach(Line IN LISTS Includes)
        file(RELATIVE_PATH Name ${SOURCE_DIR} ${File})
        string(STRIP "${Line}" Line)
        list(APPEND Offenders "${Name}: ${Line}")
      endforeach()
    endforeach()
  endforeach()
  if(Checked EQUAL 0)
    message(FATAL_ERROR "no sources found for the wall ${Wall} under ${SOURCE_DIR}")
  endif()
  message(STATUS "${Checked} files of ${Wall} checked")
endforeach()
if(Offenders)
  list(JOIN Offenders "\n  " Lines)
  message(FATAL_ERROR "includes that point up:\n  ${Lines}")
endif()
