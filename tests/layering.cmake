# SPDX-License-Identifier: MIT
# Every include points down: the library and the platform layer stand without any image's
# entry, the host layer or the tool, and the host layer without the tool.
add_test(NAME includes_point_down
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_layering.cmake)
# The same check on a tree with one upward include through each new wall names both.
add_test(NAME includes_point_down_refuses_upward_includes
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/layering_fixture
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_layering.cmake)
set_tests_properties(includes_point_down_refuses_upward_includes PROPERTIES
  PASS_REGULAR_EXPRESSION
  "point up:[^#]*devpath/up\\.h: #include \"host/host_text\\.h\"[^#]*host/up\\.h: #include \"tools/tool_library\\.h\"")
