# SPDX-License-Identifier: MIT
# The PE32+ images, for three machines from the same library sources, freestanding,
# with no imports and no C runtime:
#   x64      build/bin/          clang for x86_64 Windows, linked by lld-link
#   aa64     build/bin/aa64/     clang for aarch64 Windows, linked by lld-link
#   riscv64  build/bin/riscv64/  clang for riscv64 ELF, linked by ld.lld as a static PIE whose
#                                addresses are its RVAs, then made PE32+ by cmake/elf_to_pe.py
find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(LD_LLD NAMES ld.lld ld.lld-14 REQUIRED)
find_program(LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
find_program(LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(STACK_BUDGET 512)

set(IMAGE_MACHINES x64 aa64 riscv64)

# What every image is compiled with, on every machine.
set(IMAGE_COMPILE_FLAGS
  -ffreestanding -fno-builtin -nostdlib -nostdinc++
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections
  # Smallest code, optimised across the whole image when it is linked; the few switches
  # are smaller as compares than as jump tables.
  -Oz -flto -g0 -DNDEBUG -fno-jump-tables
)
# Each machine's target: general registers only (RISC-V: no F or D extension), no red
# zone, no stack probe.
set(IMAGE_MACHINE_FLAGS_x64
  --target=x86_64-unknown-windows -mno-red-zone -mgeneral-regs-only -mno-stack-arg-probe)
set(IMAGE_MACHINE_FLAGS_aa64
  --target=aarch64-unknown-windows -mno-red-zone -mgeneral-regs-only -mno-stack-arg-probe)
set(IMAGE_MACHINE_FLAGS_riscv64
  --target=riscv64-unknown-elf -march=rv64imac -mabi=lp64 -mcmodel=medany -mno-relax
  -fPIE -fvisibility=hidden)
# Where each machine's images land under build/bin, the PE machine field, lld-link's name.
set(IMAGE_DIR_x64 "")
set(IMAGE_DIR_aa64 aa64/)
set(IMAGE_DIR_riscv64 riscv64/)
set(IMAGE_PE_MACHINE_x64 AMD64)
set(IMAGE_PE_MACHINE_aa64 ARM64)
set(IMAGE_PE_MACHINE_riscv64 RISCV64)
set(IMAGE_LINK_MACHINE_x64 x64)
set(IMAGE_LINK_MACHINE_aa64 arm64)
# PE subsystem numbers, for the RISC-V conversion.
set(IMAGE_SUBSYSTEM_NUMBER_efi_application 10)
set(IMAGE_SUBSYSTEM_NUMBER_efi_boot_service_driver 11)

# The target of image Name on Machine: Name on x86-64, Name_<machine> on the others.
function(efi_image_target Out Name Machine)
  if(Machine STREQUAL "x64")
    set(${Out} ${Name} PARENT_SCOPE)
  else()
    set(${Out} ${Name}_${Machine} PARENT_SCOPE)
  endif()
endfunction()

# The file image OUTPUT of Machine is written to.
function(efi_image_path Out Output Machine)
  set(${Out} ${CMAKE_BINARY_DIR}/bin/${IMAGE_DIR_${Machine}}${Output} PARENT_SCOPE)
endfunction()

# add_efi_image(Name MACHINE m SUBSYSTEM s ENTRY e OUTPUT file SOURCES ... [EXPORTS ...]
#               [GOAL bytes] [BOUND bytes] [SIZE_LIMIT bytes] [FIXTURE] [LINK_INPUTS ...]
#               [LINK_OPTIONS ...])
# Links the image, prints its size against its goal and its bound (the image_sizes test
# holds it to the bound), fails above its limit, and checks in
# the object link-time optimisation made (the code the image holds) every frame, the call
# graph and the absence of floating-point and vector instructions, and in the image its
# machine, subsystem, import directory and relocations. A FIXTURE (a test's deliberately
# faulty image) is linked only: the tests run the checks on it and expect them to fail.
function(add_efi_image Name)
  cmake_parse_arguments(EFI "FIXTURE" "MACHINE;SUBSYSTEM;ENTRY;OUTPUT;SIZE_LIMIT;GOAL;BOUND"
                        "SOURCES;EXPORTS;LINK_INPUTS;LINK_OPTIONS" ${ARGN})
  if(NOT EFI_MACHINE)
    set(EFI_MACHINE x64)
  endif()
  if(NOT EFI_SIZE_LIMIT)
    set(EFI_SIZE_LIMIT 65536)
  endif()
  if(NOT EFI_GOAL)
    set(EFI_GOAL 40960)
  endif()
  if(NOT EFI_BOUND)
    set(EFI_BOUND 49152)
  endif()
  set(Machine ${EFI_MACHINE})
  efi_image_target(Target ${Name} ${Machine})
  efi_image_path(Output ${EFI_OUTPUT} ${Machine})
  add_library(${Target}_objects OBJECT ${EFI_SOURCES})
  target_include_directories(${Target}_objects PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${Target}_objects PRIVATE ${IMAGE_MACHINE_FLAGS_${Machine}}
                         ${IMAGE_COMPILE_FLAGS} ${WARNING_FLAGS})
  # Linked in a directory of its own, where the linker also keeps what link-time
  # optimisation made of the whole image: that native object holds the code the image holds.
  set(LinkDir ${CMAKE_CURRENT_BINARY_DIR}/${Target}-link)
  set(Linked ${LinkDir}/${EFI_OUTPUT})
  if(Machine STREQUAL "riscv64")
    set(LinkedObject ${Linked}.elf.lto.o)
    set(ExportFlags "")
    set(KeepFlags "")
    foreach(Symbol IN LISTS EFI_EXPORTS)
      list(APPEND ExportFlags --export ${Symbol})
      list(APPEND KeepFlags --undefined=${Symbol})
    endforeach()
    set(LinkCommands
      COMMAND ${LD_LLD} -pie --no-dynamic-linker -z text -z norelro --gc-sections
              --save-temps -T ${CMAKE_SOURCE_DIR}/cmake/riscv64_image.ld -e ${EFI_ENTRY}
              ${KeepFlags} ${EFI_LINK_OPTIONS} -o ${Linked}.elf $<TARGET_OBJECTS:${Target}_objects>
              ${EFI_LINK_INPUTS})
    set(ConvertCommands
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/elf_to_pe.py
              --subsystem ${IMAGE_SUBSYSTEM_NUMBER_${EFI_SUBSYSTEM}} ${ExportFlags}
              ${Linked}.elf ${Linked})
    set(LinkOutputs ${Linked}.elf ${LinkedObject})
    set(LinkDepends ${CMAKE_SOURCE_DIR}/cmake/riscv64_image.ld)
  else()
    set(LinkedObject ${Linked}.lto.obj)
    set(ExportFlags "")
    foreach(Symbol IN LISTS EFI_EXPORTS)
      list(APPEND ExportFlags "/export:${Symbol},DATA")
    endforeach()
    set(LinkCommands
      COMMAND ${LLD_LINK} /nologo /machine:${IMAGE_LINK_MACHINE_${Machine}}
              /subsystem:${EFI_SUBSYSTEM} /entry:${EFI_ENTRY}
              /nodefaultlib /dynamicbase /opt:ref /opt:icf /merge:.rdata=.text
              /lldsavetemps ${ExportFlags} ${EFI_LINK_OPTIONS}
              /out:${Linked} $<TARGET_OBJECTS:${Target}_objects> ${EFI_LINK_INPUTS})
    set(ConvertCommands "")
    set(LinkOutputs ${Linked} ${LinkedObject})
    set(LinkDepends "")
  endif()
  if(EFI_FIXTURE)
    add_custom_command(
      OUTPUT ${LinkOutputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LinkDir}
      ${LinkCommands}
      DEPENDS ${Target}_objects $<TARGET_OBJECTS:${Target}_objects> ${EFI_LINK_INPUTS}
              ${LinkDepends}
      COMMAND_EXPAND_LISTS
      COMMENT "Linking the test fixture ${Target}")
    add_custom_target(${Target} ALL DEPENDS ${LinkOutputs})
    return()
  endif()
  set(Checks ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake)
  add_custom_command(
    OUTPUT ${Output}
    BYPRODUCTS ${LinkOutputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LinkDir}
    ${LinkCommands}
    ${ConvertCommands}
    COMMAND ${CMAKE_COMMAND} -E copy ${Linked} ${Output}
    COMMAND ${CMAKE_COMMAND} -DIMAGES=${Output} -DLIMITS=${EFI_SIZE_LIMIT} -DGOALS=${EFI_GOAL}
            -DBOUNDS=${EFI_BOUND} -P ${CMAKE_SOURCE_DIR}/cmake/report_image_size.cmake
    COMMAND ${Checks}/check_stack.py ${LinkedObject}
            ${CMAKE_BINARY_DIR}/${Target}-stack-usage.txt ${STACK_BUDGET} ${LLVM_OBJDUMP}
            || (${CMAKE_COMMAND} -E remove ${Output} && false)
    COMMAND ${Checks}/check_float.py ${LinkedObject} ${LLVM_OBJDUMP}
            || (${CMAKE_COMMAND} -E remove ${Output} && false)
    COMMAND ${Checks}/check_image.py ${Output} ${LLVM_READOBJ} ${IMAGE_PE_MACHINE_${Machine}}
            ${EFI_SUBSYSTEM}
            || (${CMAKE_COMMAND} -E remove ${Output} && false)
    DEPENDS ${Target}_objects $<TARGET_OBJECTS:${Target}_objects> ${EFI_LINK_INPUTS}
            ${LinkDepends} ${CMAKE_SOURCE_DIR}/cmake/elf_to_pe.py
            ${CMAKE_SOURCE_DIR}/cmake/check_stack.py ${CMAKE_SOURCE_DIR}/cmake/check_float.py
            ${CMAKE_SOURCE_DIR}/cmake/check_image.py ${CMAKE_SOURCE_DIR}/cmake/machine_code.py
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${IMAGE_DIR_${Machine}}${EFI_OUTPUT}")
  add_custom_target(${Target} ALL DEPENDS ${Output})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGES ${Output})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGE_LIMITS ${EFI_SIZE_LIMIT})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGE_GOALS ${EFI_GOAL})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGE_BOUNDS ${EFI_BOUND})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGE_TARGETS ${Target})
endfunction()

# "cmake --build build --target image_sizes" prints the size of every image the build makes.
# It is made once the whole project is read, so it knows every add_efi_image call.
function(add_image_size_report)
  get_property(Images GLOBAL PROPERTY EFI_IMAGES)
  get_property(Limits GLOBAL PROPERTY EFI_IMAGE_LIMITS)
  get_property(Goals GLOBAL PROPERTY EFI_IMAGE_GOALS)
  get_property(Bounds GLOBAL PROPERTY EFI_IMAGE_BOUNDS)
  get_property(Targets GLOBAL PROPERTY EFI_IMAGE_TARGETS)
  foreach(List Images Limits Goals Bounds)
    string(REPLACE ";" "|" ${List} "${${List}}")
  endforeach()
  set(Lists "-DIMAGES=${Images}" "-DLIMITS=${Limits}" "-DGOALS=${Goals}" "-DBOUNDS=${Bounds}")
  set(Script -P ${CMAKE_SOURCE_DIR}/cmake/report_image_size.cmake)
  add_custom_target(image_sizes COMMAND ${CMAKE_COMMAND} ${Lists} ${Script} DEPENDS ${Targets}
                    VERBATIM)
  # The test holds every image to its bound, where the build only stops above the limit.
  if(TARGET host_tests)
    add_test(NAME image_sizes_within_bounds
             COMMAND ${CMAKE_COMMAND} ${Lists} -DENFORCE_BOUNDS=ON ${Script})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL add_image_size_report)

foreach(Machine IN LISTS IMAGE_MACHINES)
  # The x86-64 payload driver keeps its 32 KiB bound.
  set(PayloadBound 49152)
  if(Machine STREQUAL "x64")
    set(PayloadBound 32768)
  endif()
  add_efi_image(payload_driver
    MACHINE ${Machine}
    SUBSYSTEM efi_boot_service_driver
    ENTRY DriverEntry
    OUTPUT payload-driver.efi
    BOUND ${PayloadBound}
    SOURCES ${LIBRARY_SOURCES} ${PAYLOAD_DRIVER_ENTRY} entry/image_runtime.cpp
    EXPORTS TextToNodeTable NodeToTextTable NodeTypeNameTable)

  # The second image over the same library: the standard device path protocols.
  add_efi_image(devpath_protocols
    MACHINE ${Machine}
    SUBSYSTEM efi_boot_service_driver
    ENTRY ProtocolDriverEntry
    OUTPUT devpath-protocols.efi
    SOURCES ${LIBRARY_SOURCES} ${PROTOCOL_DRIVER_ENTRY} entry/image_runtime.cpp)
endforeach()
