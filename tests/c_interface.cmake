# SPDX-License-Identifier: MIT
# The C interface through libdevpath.so, as an outside program uses it (also under the
# sanitizers, with several threads at once).
add_executable(c_interface_tests ${CMAKE_CURRENT_SOURCE_DIR}/c_interface_tests.cpp)
host_target(c_interface_tests)
target_link_libraries(c_interface_tests PRIVATE devpath_shared GTest::gtest_main)
gtest_discover_tests(c_interface_tests DISCOVERY_TIMEOUT 60)

# The same with malloc refused on its n-th call. Its own malloc stands in front of the C
# library's, which the sanitizers' allocators would not allow.
if(NOT ENABLE_SANITIZERS AND NOT ENABLE_THREAD_SANITIZER)
  add_executable(c_interface_malloc_tests ${CMAKE_CURRENT_SOURCE_DIR}/c_interface_malloc_tests.cpp)
  host_target(c_interface_malloc_tests)
  target_link_libraries(c_interface_malloc_tests PRIVATE devpath_shared GTest::gtest_main)
  gtest_discover_tests(c_interface_malloc_tests DISCOVERY_TIMEOUT 60)
endif()

# The path helpers through libdevpath.so, checked by the utilities protocol's own checks
# (the library's copy in the program serves the fake firmware those checks run on).
add_executable(c_path_helpers_tests ${CMAKE_CURRENT_SOURCE_DIR}/c_path_helpers_tests.cpp)
host_target(c_path_helpers_tests)
target_link_libraries(c_path_helpers_tests PRIVATE devpath_shared test_support GTest::gtest_main)
gtest_discover_tests(c_path_helpers_tests DISCOVERY_TIMEOUT 60)
