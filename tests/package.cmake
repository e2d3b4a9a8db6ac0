# SPDX-License-Identifier: MIT
# The installed library as other projects take it: `cmake --install` into a prefix of the
# build tree, then a C program built with pkg-config, a C++ project with find_package and
# devpath_embed, and the Python module, each with nothing but that prefix.
if(ENABLE_SANITIZERS OR ENABLE_THREAD_SANITIZER)
  # An instrumented libdevpath.so needs the sanitizer runtime in every program that loads
  # it; the sanitizer build checks the C interface through c_interface_tests instead.
  message(STATUS "Package tests: left to the plain build")
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
get_filename_component(CompilerDir ${CMAKE_CXX_COMPILER} DIRECTORY)
find_program(PACKAGE_TEST_CC NAMES clang cc HINTS ${CompilerDir})
find_program(PACKAGE_TEST_PKG_CONFIG NAMES pkg-config pkgconf)
find_program(PACKAGE_TEST_NM NAMES llvm-nm nm)
find_program(PACKAGE_TEST_READELF NAMES llvm-readelf readelf)

set(PackageDir ${CMAKE_BINARY_DIR}/package-test)
set(PackagePrefix ${PackageDir}/prefix)
set(PackageCheck ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/package/package_test.py)

add_test(NAME package_install
         COMMAND ${PackageCheck} install --build ${CMAKE_BINARY_DIR} --prefix ${PackagePrefix})
set_tests_properties(package_install PROPERTIES FIXTURES_SETUP devpath_package)

set(PackageImages "")
if(BUILD_IMAGE)
  set(PackageImages --images)
endif()
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " PackageEmulator)
add_test(NAME package_layout COMMAND ${PackageCheck} layout --prefix ${PackagePrefix} ${PackageImages}
                                     "--emulator=${PackageEmulator}")
add_test(NAME package_exports_only_devpath_names
         COMMAND ${PackageCheck} exports --prefix ${PackagePrefix}
                 --nm ${PACKAGE_TEST_NM} --readelf ${PACKAGE_TEST_READELF})
if(CMAKE_CROSSCOMPILING)
  # The checks below build and run programs with the build machine's compilers and
  # Python; a build for another machine checks its install, layout and exports.
  message(STATUS "Package tests: the install, its layout and exports (a build for ${CMAKE_SYSTEM_PROCESSOR})")
  set_tests_properties(package_layout package_exports_only_devpath_names PROPERTIES
                       FIXTURES_REQUIRED devpath_package TIMEOUT 60 LABELS package)
  return()
endif()
add_test(NAME package_c_program_with_pkg_config
         COMMAND ${PackageCheck} c --prefix ${PackagePrefix} --workdir ${PackageDir}/c
                 --cc ${PACKAGE_TEST_CC} --pkg-config ${PACKAGE_TEST_PKG_CONFIG}
                 --readelf ${PACKAGE_TEST_READELF})
add_test(NAME package_cmake_project_with_embed
         COMMAND ${PackageCheck} cmake --prefix ${PackagePrefix} --workdir ${PackageDir}/cmake
                 --cxx ${CMAKE_CXX_COMPILER} --readelf ${PACKAGE_TEST_READELF})
add_test(NAME package_c_only_project_links_the_static_library
         COMMAND ${PackageCheck} cmake-c --prefix ${PackagePrefix} --workdir ${PackageDir}/cmake-c
                 --cc ${PACKAGE_TEST_CC} --readelf ${PACKAGE_TEST_READELF})
add_test(NAME package_embed_bad_text_fails_the_build
         COMMAND ${PackageCheck} embed-bad --prefix ${PackagePrefix}
                 --workdir ${PackageDir}/cmake-bad --cxx ${CMAKE_CXX_COMPILER})
add_test(NAME package_python_module
         COMMAND ${Python3_EXECUTABLE} -m unittest -v test_devpath_module
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/package)
set_tests_properties(package_python_module PROPERTIES
  ENVIRONMENT "PYTHONPATH=${PackagePrefix}/${DEVPATH_PYTHON_INSTALL_DIR};DEVPATH_TEST_PREFIX=${PackagePrefix}"
  ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=unset:")

# pip install into a venv of Debian's own Python, whose python3-setuptools and python3-wheel
# build offline; python3 on the PATH may be another one (a pyenv, say) without them.
find_program(PACKAGE_TEST_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
# It builds the library of a fresh clone with setup.py's own flags, whatever this build's,
# so the build for size leaves it to the default build.
find_program(PACKAGE_TEST_GIT git)
if(NOT HOST_BUILT_FOR_SIZE)
  add_test(NAME package_pip_install_in_venv
           COMMAND ${PackageCheck} pip --prefix ${PackagePrefix} --workdir ${PackageDir}/pip
                   --python ${PACKAGE_TEST_DEBIAN_PYTHON})
  set_tests_properties(package_pip_install_in_venv PROPERTIES TIMEOUT 300 LABELS package)
endif()

# The Debian package, built by CPack from this build and unpacked into a root of its own.
add_test(NAME package_debian
         COMMAND ${PackageCheck} deb --prefix ${PackagePrefix} --build ${CMAKE_BINARY_DIR}
                 --workdir ${PackageDir}/deb ${PackageImages} --pkg-config ${PACKAGE_TEST_PKG_CONFIG}
                 --python ${PACKAGE_TEST_DEBIAN_PYTHON})
set_tests_properties(package_debian PROPERTIES TIMEOUT 120 LABELS package)

set_tests_properties(package_layout package_exports_only_devpath_names
                     package_c_program_with_pkg_config package_cmake_project_with_embed
                     package_c_only_project_links_the_static_library
                     package_embed_bad_text_fails_the_build package_python_module
                     PROPERTIES FIXTURES_REQUIRED devpath_package TIMEOUT 60 LABELS package)
