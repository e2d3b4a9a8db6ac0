# SPDX-License-Identifier: MIT
# In a build for another machine: its tool, under qemu-user, prints and parses a corpus
# byte for byte as the build machine's tool does (the default preset's build, which
# tests/run-all.sh makes first).
if(CMAKE_CROSSCOMPILING)
  set(DEVPATH_REFERENCE_TOOL ${CMAKE_SOURCE_DIR}/build/bin/devpath CACHE FILEPATH
      "The build machine's devpath tool, whose answers this build's must equal")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME same_answers_as_the_build_machine
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cross_hosts_test.py
                   --tool ${DEVPATH_TOOL_COMMAND} --reference ${DEVPATH_REFERENCE_TOOL})
  set_tests_properties(same_answers_as_the_build_machine PROPERTIES TIMEOUT 120)
endif()
