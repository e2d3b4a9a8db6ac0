# SPDX-License-Identifier: MIT
# The devpath tool's boot-entries and make-load-option commands, driven from Python so
# that the JSON output is read by a real JSON parser.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME devpath_boot_entries
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/boot_entries_test.py
                 --tool ${DEVPATH_TOOL_COMMAND} -v)

# The boot-entries verbs, byte-compared with efibootmgr on copies of one fixture. The
# preloaded library makes one chosen rename or unlink fail, for the interruption tests.
add_library(fail_write MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fail_write.cpp)
target_compile_options(fail_write PRIVATE ${WARNING_FLAGS})
target_link_libraries(fail_write PRIVATE dl)
add_test(NAME devpath_boot_entry_changes
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/boot_entry_changes_test.py
                 --tool ${DEVPATH_TOOL_COMMAND} --fail-write $<TARGET_FILE:fail_write> -v)
