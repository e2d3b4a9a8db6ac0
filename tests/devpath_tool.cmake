# SPDX-License-Identifier: MIT
# The devpath tool, run as a program by a test program of its own (so host_tests
# never waits on the tool's link).
add_executable(devpath_tool_tests ${CMAKE_CURRENT_SOURCE_DIR}/devpath_tool_test.cpp)
host_target(devpath_tool_tests)
target_link_libraries(devpath_tool_tests PRIVATE test_support GTest::gtest_main)
target_compile_definitions(devpath_tool_tests PRIVATE DEVPATH_TOOL="${DEVPATH_TOOL_COMMAND}")
add_dependencies(devpath_tool_tests devpath)
gtest_discover_tests(devpath_tool_tests DISCOVERY_TIMEOUT 60)
