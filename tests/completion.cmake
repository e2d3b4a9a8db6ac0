# SPDX-License-Identifier: MIT
# The bash completion, sourced into a plain bash and asked for completions over a fixture
# efivarfs directory.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME bash_completion
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/completion/completion_test.py
                 ${CMAKE_SOURCE_DIR}/tools/devpath.bash-completion ${DEVPATH_TOOL_COMMAND})
set_tests_properties(bash_completion PROPERTIES TIMEOUT 60)
