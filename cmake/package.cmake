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
set(DEVPATH_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/devpath)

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

install(TARGETS devpath_shared devpath_static devpath EXPORT devpathTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

# CMake package: find_package(devpath) gives devpath::devpath, devpath::devpath_static,
# devpath::tool and devpath_embed().
install(EXPORT devpathTargets NAMESPACE devpath:: DESTINATION ${DEVPATH_CMAKE_INSTALL_DIR})
configure_package_config_file(cmake/devpathConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/devpathConfig.cmake
                              INSTALL_DESTINATION ${DEVPATH_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/devpathConfigVersion.cmake
                                 VERSION ${DEVPATH_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/devpathConfig.cmake
              ${CMAKE_BINARY_DIR}/package/devpathConfigVersion.cmake
              cmake/devpath_embed.cmake
              cmake/devpath_embed_header.cmake
        DESTINATION ${DEVPATH_CMAKE_INSTALL_DIR})

# Every installed path below is relative to the prefix, so the prefix can move (and is
# only known at install time).
set(DEVPATH_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH DEVPATH_PKGCONFIG_TO_PREFIX /prefix/${DEVPATH_PKGCONFIG_INSTALL_DIR} /prefix)
string(REGEX REPLACE "/$" "" DEVPATH_PKGCONFIG_TO_PREFIX "${DEVPATH_PKGCONFIG_TO_PREFIX}")
configure_file(cmake/devpath.pc.in ${CMAKE_BINARY_DIR}/package/devpath.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/devpath.pc DESTINATION ${DEVPATH_PKGCONFIG_INSTALL_DIR})

# The Python module finds the shared library of its own prefix.
file(RELATIVE_PATH DEVPATH_PYTHON_TO_LIBRARY /prefix/${DEVPATH_PYTHON_INSTALL_DIR}/devpath
     /prefix/${CMAKE_INSTALL_LIBDIR}/libdevpath.so.${DEVPATH_SOVERSION})
configure_file(python/devpath/_library.py.in ${CMAKE_BINARY_DIR}/package/python/_library.py @ONLY)
install(FILES python/devpath/__init__.py python/devpath/_efivarfs.py
              ${CMAKE_BINARY_DIR}/package/python/_library.py
        DESTINATION ${DEVPATH_PYTHON_INSTALL_DIR}/devpath)
