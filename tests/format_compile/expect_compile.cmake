# SPDX-License-Identifier: MIT
# Compiles one case of mismatched_calls.cpp. EXPECT=pass: it must compile.
# EXPECT=fail: it must fail, and fail in the format check.
set(Command ${COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra -Werror -Wno-unused-parameter -I${INCLUDE} -DCASE=${CASE})
if(EXPECT STREQUAL "pass")
  list(APPEND Command -DMATCHED)
endif()
execute_process(COMMAND ${Command} ${SOURCE} RESULT_VARIABLE Result OUTPUT_VARIABLE Out
                ERROR_VARIABLE Out)
if(EXPECT STREQUAL "pass" AND NOT Result EQUAL 0)
  message(FATAL_ERROR "the matched call of case ${CASE} does not compile:\n${Out}")
elseif(EXPECT STREQUAL "fail")
  if(Result EQUAL 0)
    message(FATAL_ERROR "the mismatched call of case ${CASE} compiles")
  elseif(NOT Out MATCHES "FormatDoesNotMatchArguments")
    message(FATAL_ERROR "case ${CASE} fails for another reason than the format check:\n${Out}")
  endif()
endif()
