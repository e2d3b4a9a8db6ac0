# SPDX-License-Identifier: MIT
# Literal formats are checked against their arguments at compile time: each
# mismatched call must fail to compile in that check, and its corrected call
# must compile.
set(FormatCompileCases
    too_few too_many wide_value_for_x narrow_text_for_s text_for_g int_for_star wide_text_for_a
    narrow_text_for_wide_s guid_for_t narrow_value_for_r narrow_value_for_lx narrow_value_for_ld
    narrow_value_for_p wide_value_for_d text_for_u character_for_x integer_for_c)
set(FormatCompileCase 0)
foreach(Name IN LISTS FormatCompileCases)
  math(EXPR FormatCompileCase "${FormatCompileCase} + 1")
  foreach(Expect pass fail)
    add_test(NAME format_compile.${Name}.${Expect}
             COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DINCLUDE=${CMAKE_SOURCE_DIR}
                     -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/format_compile/mismatched_calls.cpp
                     -DCASE=${FormatCompileCase} -DEXPECT=${Expect}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/format_compile/expect_compile.cmake)
  endforeach()
endforeach()
