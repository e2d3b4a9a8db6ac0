# SPDX-License-Identifier: MIT
# A Linux host build for another machine (AArch64 or RISC-V 64): clang --target with
# Debian's cross C and C++ libraries, linked by the target's GNU ld (lld 14 cannot link
# Debian's RISC-V start files, which need linker relaxation), its programs run under
# qemu-user. The preset sets DEVPATH_CROSS_TRIPLE (aarch64-linux-gnu or riscv64-linux-gnu).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEVPATH_CROSS_TRIPLE)
if(NOT DEVPATH_CROSS_TRIPLE)
  message(FATAL_ERROR "DEVPATH_CROSS_TRIPLE is not set (aarch64-linux-gnu or riscv64-linux-gnu)")
endif()
string(REGEX MATCH "^[^-]+" DEVPATH_CROSS_MACHINE "${DEVPATH_CROSS_TRIPLE}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DEVPATH_CROSS_MACHINE})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${DEVPATH_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${DEVPATH_CROSS_TRIPLE})
set(CMAKE_ASM_COMPILER_TARGET ${DEVPATH_CROSS_TRIPLE})

# Debian's cross libraries live in /usr/<triple>; look for libraries and headers there only.
set(CMAKE_FIND_ROOT_PATH /usr/${DEVPATH_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user-static, so that an LD_PRELOAD meant for the target program is not loaded into
# the emulator itself.
find_program(DEVPATH_CROSS_QEMU qemu-${DEVPATH_CROSS_MACHINE}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DEVPATH_CROSS_QEMU} -L /usr/${DEVPATH_CROSS_TRIPLE})
