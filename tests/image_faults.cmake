# SPDX-License-Identifier: MIT
# Each build check seen to refuse its fault on each machine: small images linked the way
# the shipped ones are, each with one fault, and the check run on what it reads.
#   a 600-byte frame        check_stack.py on the link-time object
#   one floating-point op   check_float.py on the link-time object
#   an import               check_image.py on the image (x86-64, AArch64); on RISC-V the
#                           converter, which makes the image, refuses the ELF's import
if(NOT BUILD_IMAGE)
  return()
endif()
set(FaultDir ${CMAKE_CURRENT_SOURCE_DIR}/image_faults)
set(ExpectFailure ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/expect_failure.py)
set(DllMachine_x64 i386:x86-64)
set(DllMachine_aa64 arm64)
find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

foreach(Machine IN LISTS IMAGE_MACHINES)
  set(Fixture ${CMAKE_CURRENT_BINARY_DIR}/image_faults/${Machine})
  foreach(Fault big_frame float_op import)
    set(ImportInput "")
    set(LinkOptions "")
    if(Fault STREQUAL "float_op" AND NOT Machine STREQUAL "riscv64")
      set(LinkOptions /include:_fltused) # defined by the fixture; kept past link-time optimisation
    endif()
    if(Fault STREQUAL "import")
      if(Machine STREQUAL "riscv64")
        # The other image: a shared library whose function the fixture calls.
        set(ImportInput ${Fixture}/libservice.so)
        add_custom_command(
          OUTPUT ${ImportInput}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${Fixture}
          COMMAND ${CMAKE_CXX_COMPILER} ${IMAGE_MACHINE_FLAGS_riscv64} -fPIC -ffreestanding
                  -nostdlib -std=c++20 -I${CMAKE_SOURCE_DIR} -c ${FaultDir}/imported_service.cpp
                  -o ${Fixture}/imported_service.o
          COMMAND ${LD_LLD} -shared -o ${ImportInput} ${Fixture}/imported_service.o
          DEPENDS ${FaultDir}/imported_service.cpp
          COMMAND_EXPAND_LISTS)
      else()
        set(ImportInput ${Fixture}/service.lib)
        add_custom_command(
          OUTPUT ${ImportInput}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${Fixture}
          COMMAND ${LLVM_DLLTOOL} -m ${DllMachine_${Machine}} -d ${FaultDir}/imported_service.def
                  -l ${ImportInput}
          DEPENDS ${FaultDir}/imported_service.def)
      endif()
    endif()
    add_efi_image(${Fault}_fault
      MACHINE ${Machine}
      FIXTURE
      SUBSYSTEM efi_boot_service_driver
      ENTRY FaultEntry
      OUTPUT ${Fault}.efi
      SOURCES ${FaultDir}/${Fault}.cpp
      LINK_INPUTS ${ImportInput}
      LINK_OPTIONS ${LinkOptions})
    efi_image_target(Target ${Fault}_fault ${Machine})
    set(${Fault}_link ${CMAKE_CURRENT_BINARY_DIR}/${Target}-link/${Fault}.efi)
  endforeach()
  if(Machine STREQUAL "riscv64")
    efi_image_target(Target float_op_fault ${Machine})
    target_compile_options(${Target}_objects PRIVATE -march=rv64imafdc)
    set(Objects .elf.lto.o)
  else()
    set(Objects .lto.obj)
  endif()

  add_test(NAME image_check_refuses_a_600_byte_frame_${Machine}
           COMMAND ${ExpectFailure} "^error: .*SumOfBigFrame.* frame of 6[0-9][0-9] bytes"
                   ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_stack.py
                   ${big_frame_link}${Objects} ${Fixture}-big-frame-stack.txt ${STACK_BUDGET}
                   ${LLVM_OBJDUMP})
  add_test(NAME image_check_refuses_a_floating_point_op_${Machine}
           COMMAND ${ExpectFailure} "^error: .*HalfAgain.*: floating-point or vector instruction"
                   ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_float.py
                   ${float_op_link}${Objects} ${LLVM_OBJDUMP})
  if(Machine STREQUAL "riscv64")
    add_test(NAME image_check_refuses_an_import_${Machine}
             COMMAND ${ExpectFailure} "error: .*(an EFI image has no imports|must not import)"
                     ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/elf_to_pe.py
                     ${import_link}.elf ${Fixture}-import.efi)
  else()
    add_test(NAME image_check_refuses_an_import_${Machine}
             COMMAND ${ExpectFailure} "^error: .*the image has imports"
                     ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_image.py
                     ${import_link} ${LLVM_READOBJ} ${IMAGE_PE_MACHINE_${Machine}}
                     efi_boot_service_driver)
  endif()
endforeach()

# The RISC-V converter itself, on the linked payload driver.
efi_image_target(RiscVPayload payload_driver riscv64)
add_test(NAME elf_to_pe_converter
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/elf_to_pe_test.py
                 ${CMAKE_BINARY_DIR}/${RiscVPayload}-link/payload-driver.efi.elf
                 ${CMAKE_CURRENT_BINARY_DIR}/elf_to_pe_test)
