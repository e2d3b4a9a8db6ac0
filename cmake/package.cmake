# SPDX-License-Identifier: MIT
# The library for other programs: libdevpath.so and libdevpath.a (the C interface of
# host/include/devpath/devpath.h over the host library), the Python module, and what
# `cmake --install` puts under its prefix: header, libraries, the devpath tool and its
# man page, a pkg-config file, a CMake package (devpath::devpath, devpath_embed).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The version is the public header's, so the header, the library and the packages agree.
file(STRINGS ${CMAKE_SOURCE_DIR}/host/include/devpath/devpath.h DevpathVersionLine
     REGEX "^#define DEVPATH_VERSION \"")
string(REGEX REPLACE "^.*\"(.*)\".*$" "\\1" DEVPATH_VERSION "${DevpathVersionLine}")
# The soname follows the major version, which changes with the ABI (1: struct
# devpath_error grew by its node text).
string(REGEX REPLACE "^([0-9]+)\\..*$" "\\1" DEVPATH_SOVERSION "${DEVPATH_VERSION}")
set(DEVPATH_PYTHON_INSTALL_DIR lib/python3/dist-packages
    CACHE STRING "Where the devpath Python module is installed, relative to the prefix")

# The shared library is made from the host library's objects.
set_target_properties(devpath_host PROPERTIES POSITION_INDEPENDENT_CODE ON)

set_target_properties(host_layer PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(hosted_firmware_objects OBJECT platform/hosted_firmware.cpp)
host_target(hosted_firmware_objects)
set_target_properties(hosted_firmware_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The C interface over the host layer.
add_library(devpath_c_api OBJECT host/c_interface.cpp)
host_target(devpath_c_api)
set_target_properties(devpath_c_api PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(DEVPATH_INCLUDE_INTERFACE
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/host/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# Only the devpath_ names leave the shared library.
set(DEVPATH_EXPORTS_MAP ${CMAKE_SOURCE_DIR}/host/devpath.map)
add_library(devpath_shared SHARED $<TARGET_OBJECTS:devpath_c_api> $<TARGET_OBJECTS:host_layer>
                                  $<TARGET_OBJECTS:hosted_firmware_objects>)
host_target(devpath_shared)
target_link_libraries(devpath_shared PRIVATE devpath_host)
target_include_directories(devpath_shared INTERFACE ${DEVPATH_INCLUDE_INTERFACE})
target_link_options(devpath_shared PRIVATE -Wl,--version-script=${DEVPATH_EXPORTS_MAP})
if(NOT ENABLE_SANITIZERS AND NOT ENABLE_THREAD_SANITIZER)
  # The sanitizer runtimes come with the program, so only a plain build can ask for this.
  target_link_options(devpath_shared PRIVATE -Wl,-z,defs)
endif()
set_target_properties(devpath_shared PROPERTIES
  OUTPUT_NAME devpath
  VERSION ${DEVPATH_VERSION}
  SOVERSION ${DEVPATH_SOVERSION}
  EXPORT_NAME devpath
  LINK_DEPENDS ${DEVPATH_EXPORTS_MAP}
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

add_library(devpath_static STATIC $<TARGET_OBJECTS:devpath_c_api> $<TARGET_OBJECTS:host_layer>
                                  $<TARGET_OBJECTS:devpath_host>
                                  $<TARGET_OBJECTS:hosted_firmware_objects>)
target_include_directories(devpath_static INTERFACE ${DEVPATH_INCLUDE_INTERFACE})
# The archive's C++ objects need the C++ runtime, which a C program's link does not bring.
target_link_libraries(devpath_static INTERFACE stdc++ m)
set_target_properties(devpath_static PROPERTIES
  OUTPUT_NAME devpath
  EXPORT_NAME devpath_static
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

set_target_properties(devpath PROPERTIES EXPORT_NAME tool)

install(FILES host/include/devpath/devpath.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/devpath)
install(FILES tools/devpath.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME devpath)
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/devpath.1)
  install(FILES tools/devpath.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The driver images, for whoever puts them on a firmware volume, an ESP or a boot option.
# x86-64 in share/devpath, the other machines in share/devpath/aa64 and share/devpath/riscv64.
if(BUILD_IMAGE)
  foreach(Machine IN LISTS IMAGE_MACHINES)
    install(FILES ${CMAKE_BINARY_DIR}/bin/${IMAGE_DIR_${Machine}}payload-driver.efi
                  ${CMAKE_BINARY_DIR}/bin/${IMAGE_DIR_${Machine}}devpath-protocols.efi
            DESTINATION ${CMAKE_INSTALL_DATADIR}/devpath/${IMAGE_DIR_${Machine}})
  endforeach()
endif()

# A component of its own: the Debian package carries the licence as its copyright file.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/devpath COMPONENT licence)

# What depends on the library directory: the libraries, the CMake package, the pkg-config
# file, and the Python module (which finds the library from its own place). Installed once
# for LibDir in Component; the Debian package takes it again for Debian's multiarch
# directory (debian_package.cmake).
function(devpath_install_library_layout LibDir Component)
  set(Exclude ${ARGN})
  set(Generated ${CMAKE_BINARY_DIR}/package/${Component})
  set(CMakeDir ${LibDir}/cmake/devpath)
  install(TARGETS devpath_shared devpath_static devpath EXPORT devpathTargets-${Component}
          LIBRARY DESTINATION ${LibDir} COMPONENT ${Component} ${Exclude}
          ARCHIVE DESTINATION ${LibDir} COMPONENT ${Component} ${Exclude}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${Component} ${Exclude})

  # CMake package: find_package(devpath) gives devpath::devpath, devpath::devpath_static,
  # devpath::tool and devpath_embed().
  install(EXPORT devpathTargets-${Component} FILE devpathTargets.cmake NAMESPACE devpath::
          DESTINATION ${CMakeDir} COMPONENT ${Component} ${Exclude})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/devpathConfig.cmake.in
                                ${Generated}/devpathConfig.cmake INSTALL_DESTINATION ${CMakeDir})
  write_basic_package_version_file(${Generated}/devpathConfigVersion.cmake
                                   VERSION ${DEVPATH_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${Generated}/devpathConfig.cmake ${Generated}/devpathConfigVersion.cmake
                ${CMAKE_SOURCE_DIR}/cmake/devpath_embed.cmake
                ${CMAKE_SOURCE_DIR}/cmake/devpath_embed_header.cmake
          DESTINATION ${CMakeDir} COMPONENT ${Component} ${Exclude})

  # Every installed path below is relative to the prefix, so the prefix can move (and is
  # only known at install time).
  file(RELATIVE_PATH DEVPATH_PKGCONFIG_TO_PREFIX /prefix/${LibDir}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" DEVPATH_PKGCONFIG_TO_PREFIX "${DEVPATH_PKGCONFIG_TO_PREFIX}")
  set(DEVPATH_PC_LIBDIR ${LibDir})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/devpath.pc.in ${Generated}/devpath.pc @ONLY)
  install(FILES ${Generated}/devpath.pc DESTINATION ${LibDir}/pkgconfig
          COMPONENT ${Component} ${Exclude})

  # The Python module finds the shared library of its own prefix.
  file(RELATIVE_PATH DEVPATH_PYTHON_TO_LIBRARY /prefix/${DEVPATH_PYTHON_INSTALL_DIR}/devpath
       /prefix/${LibDir}/libdevpath.so.${DEVPATH_SOVERSION})
  configure_file(${CMAKE_SOURCE_DIR}/python/devpath/_library.py.in
                 ${Generated}/python/_library.py @ONLY)
  install(FILES ${CMAKE_SOURCE_DIR}/python/devpath/__init__.py
                ${CMAKE_SOURCE_DIR}/python/devpath/_efivarfs.py ${Generated}/python/_library.py
          DESTINATION ${DEVPATH_PYTHON_INSTALL_DIR}/devpath COMPONENT ${Component} ${Exclude})
endfunction()

devpath_install_library_layout(${CMAKE_INSTALL_LIBDIR} library)

include(${CMAKE_SOURCE_DIR}/cmake/debian_package.cmake)
