# SPDX-License-Identifier: MIT
# The Debian package: `cmake --build build --target package` (or `cpack -G DEB` in the
# build folder) makes build/devpath_<version>_<arch>.deb, installed under /usr: the tool and
# its man page, the bash completion, libdevpath.so.1 with its symlinks, the static
# library, the header, the CMake and pkg-config files in Debian's multiarch directory
# (lib/<triplet>), the Python module in lib/python3/dist-packages, the driver images in
# share/devpath, and the licence as share/doc/devpath/copyright. Its Depends are computed
# by dpkg-shlibdeps (Debian's dpkg-dev).

# Made on the machine it is for: dpkg-shlibdeps finds the libraries the package's programs
# need among that machine's installed packages, which a cross build's target is not.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

# Debian's multiarch directory, whatever this build's own prefix: the libraries' layout is
# installed again there, in a component of its own that only the package takes.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
                OUTPUT_VARIABLE DebianTriplet OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT DebianTriplet)
  set(DebianTriplet ${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(DEVPATH_DEBIAN_LIBDIR lib)
if(DebianTriplet)
  set(DEVPATH_DEBIAN_LIBDIR lib/${DebianTriplet})
endif()
set(DebianComponents Unspecified debian)
if(DEVPATH_DEBIAN_LIBDIR STREQUAL CMAKE_INSTALL_LIBDIR)
  set(DebianComponents Unspecified library debian)
else()
  devpath_install_library_layout(${DEVPATH_DEBIAN_LIBDIR} debian EXCLUDE_FROM_ALL)
endif()
# Debian's copyright file, in its machine-readable form around the licence's text.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LicenceText)
string(REGEX REPLACE "^MIT License\n\n" "" LicenceText "${LicenceText}")
string(REGEX REPLACE "\n\n" "\n.\n" LicenceText "${LicenceText}")
string(REGEX REPLACE "\n$" "" LicenceText "${LicenceText}")
string(REPLACE "\n" "\n " LicenceText " ${LicenceText}")
file(WRITE ${CMAKE_BINARY_DIR}/package/debian/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: devpath\n\n"
     "Files: *\n"
     "Copyright: 2027 The devpath developers\n"
     "License: MIT\n${LicenceText}\n")
install(FILES ${CMAKE_BINARY_DIR}/package/debian/copyright DESTINATION share/doc/devpath
        COMPONENT debian EXCLUDE_FROM_ALL)

# The package holds these components only, each named, so the excluded one comes too.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(Component IN LISTS DebianComponents)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${CMAKE_BINARY_DIR} devpath ${Component} /)
endforeach()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME devpath)
set(CPACK_PACKAGE_VERSION ${DEVPATH_VERSION})
set(CPACK_PACKAGE_VENDOR "The devpath developers")
set(CPACK_PACKAGE_CONTACT "The devpath developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "UEFI device path text to bytes and back, EFI load options and boot entries")
set(CPACK_PACKAGE_DESCRIPTION
    "One exact UEFI device path text library: the devpath tool (paths, load options, the\n"
    "machine's boot entries and the Boot#### variables), libdevpath with its C interface,\n"
    "CMake and pkg-config files and Python module, and the UEFI driver images that give\n"
    "any firmware the device path protocols, for x86-64, AArch64 and RISC-V 64.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's architecture is that triplet's (amd64 for x86_64-linux-gnu).
if(DebianTriplet)
  execute_process(COMMAND dpkg-architecture -t ${DebianTriplet} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE DebianArchitecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(DebianArchitecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DebianArchitecture})
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libdevpath.so.1 is the package's own: its shlibs file lets other packages depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
