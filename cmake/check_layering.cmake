# Fails when a file of the library (base, print, devpath) or of the platform layer
# includes anything from entry/: every include points down, and no image's entry
# is part of what the images and the host share.
#   cmake -DSOURCE_DIR=<repository> -P check_layering.cmake
set(Offenders "")
set(Checked 0)
foreach(Layer base print devpath platform)
  file(GLOB_RECURSE Files ${SOURCE_DIR}/${Layer}/*.h ${SOURCE_DIR}/${Layer}/*.cpp
       ${SOURCE_DIR}/${Layer}/*.inc)
  foreach(File IN LISTS Files)
    math(EXPR Checked "${Checked} + 1")
    file(STRINGS ${File} Includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\./)?entry/")
    foreach(Line IN LISTS Includes)
      file(RELATIVE_PATH Name ${SOURCE_DIR} ${File})
      string(STRIP "${Line}" Line)
      list(APPEND Offenders "${Name}: ${Line}")
    endforeach()
  endforeach()
endforeach()
if(Checked EQUAL 0)
  message(FATAL_ERROR "no library sources found under ${SOURCE_DIR}")
endif()
if(Offenders)
  list(JOIN Offenders "\n  " Lines)
  message(FATAL_ERROR "the library or the platform layer includes an image's entry:\n  ${Lines}")
endif()
message(STATUS "${Checked} files of base, print, devpath and platform include nothing from entry/")
