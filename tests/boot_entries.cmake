# The devpath tool's boot-entries and make-load-option commands, driven from Python so
# that the JSON output is read by a real JSON parser.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME devpath_boot_entries
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/boot_entries_test.py
                 --tool $<TARGET_FILE:devpath> -v)
