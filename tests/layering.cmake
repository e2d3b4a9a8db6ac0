# The library and the platform layer stand without any image's entry.
add_test(NAME library_includes_nothing_from_entry
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_layering.cmake)
