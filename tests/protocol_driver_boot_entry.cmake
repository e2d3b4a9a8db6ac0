# SPDX-License-Identifier: MIT
# The protocol driver reading the optional data of the Driver#### entry the devpath tool
# writes: a test program of its own, like the tool's tests, so host_tests never waits on
# the tool's link.
add_executable(protocol_driver_boot_entry_tests
               ${CMAKE_CURRENT_SOURCE_DIR}/protocol_driver_boot_entry.cpp)
host_target(protocol_driver_boot_entry_tests)
target_link_libraries(protocol_driver_boot_entry_tests PRIVATE test_support GTest::gtest_main)
target_compile_definitions(protocol_driver_boot_entry_tests
                           PRIVATE DEVPATH_TOOL="${DEVPATH_TOOL_COMMAND}")
add_dependencies(protocol_driver_boot_entry_tests devpath)
gtest_discover_tests(protocol_driver_boot_entry_tests DISCOVERY_TIMEOUT 60)
