# SPDX-License-Identifier: MIT
# Every source file names its licence; the check itself is seen to name a file without it.
# The build machine's Python runs it, in a cross build too (not its emulator).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME every_source_file_names_its_licence
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/licence_lines_test.py
                 ${CMAKE_SOURCE_DIR})
add_test(NAME licence_check_names_a_file_without_the_line
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/licence_lines_test.py --self-test)
