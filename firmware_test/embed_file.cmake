# SPDX-License-Identifier: MIT
# Writes OUTPUT, a C++ source holding the bytes of INPUT as DriverImageBytes.
file(READ ${INPUT} Hex HEX)
string(LENGTH "${Hex}" HexLength)
math(EXPR Size "${HexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," Bytes "${Hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" Bytes "${Bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"firmware_test/driver_image.h\"\n"
  "constinit const UINT8 DriverImageBytes[] = {\n${Bytes}};\n"
  "constinit const UINTN DriverImageSize = ${Size};\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
