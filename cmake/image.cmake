# The PE32+ driver image: the library sources compiled for x86_64 Windows,
# freestanding, and linked by lld-link with no imports and no C runtime.
find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
find_program(LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(STACK_BUDGET 512)

set(IMAGE_COMPILE_FLAGS
  --target=x86_64-unknown-windows
  -ffreestanding -fno-builtin -nostdlib -nostdinc++
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -mno-red-zone -mgeneral-regs-only -mno-stack-arg-probe
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections
  # Smallest code, optimised across the whole image when lld-link links it.
  -Oz -flto -g0 -DNDEBUG
)

function(add_efi_image Name)
  cmake_parse_arguments(EFI "" "SUBSYSTEM;ENTRY;OUTPUT;SIZE_LIMIT;GOAL" "SOURCES;EXPORTS" ${ARGN})
  if(NOT EFI_SIZE_LIMIT)
    set(EFI_SIZE_LIMIT 65536)
  endif()
  if(NOT EFI_GOAL)
    set(EFI_GOAL 32768)
  endif()
  add_library(${Name}_objects OBJECT ${EFI_SOURCES})
  target_include_directories(${Name}_objects PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${Name}_objects PRIVATE ${IMAGE_COMPILE_FLAGS} ${WARNING_FLAGS})
  set(EXPORT_FLAGS "")
  foreach(Symbol IN LISTS EFI_EXPORTS)
    list(APPEND EXPORT_FLAGS "/export:${Symbol},DATA")
  endforeach()
  set(Output ${CMAKE_BINARY_DIR}/bin/${EFI_OUTPUT})
  # Linked in a directory of its own, where lld-link also keeps what link-time optimisation
  # made of the whole image: the native object (.lto.obj) holds the code the image holds,
  # whose frames and calls the stack check reads.
  set(LinkDir ${CMAKE_CURRENT_BINARY_DIR}/${Name}-link)
  set(LinkedObject ${LinkDir}/${EFI_OUTPUT}.lto.obj)
  add_custom_command(
    OUTPUT ${Output}
    BYPRODUCTS ${LinkedObject}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LinkDir}
    COMMAND ${LLD_LINK} /nologo /subsystem:${EFI_SUBSYSTEM} /entry:${EFI_ENTRY}
            /nodefaultlib /dynamicbase /opt:ref /opt:icf /merge:.rdata=.text
            /lldsavetemps
            ${EXPORT_FLAGS}
            /out:${LinkDir}/${EFI_OUTPUT} $<TARGET_OBJECTS:${Name}_objects>
    COMMAND ${CMAKE_COMMAND} -E copy ${LinkDir}/${EFI_OUTPUT} ${Output}
    COMMAND ${CMAKE_COMMAND} -DIMAGES=${Output} -DLIMITS=${EFI_SIZE_LIMIT} -DGOALS=${EFI_GOAL}
            -P ${CMAKE_SOURCE_DIR}/cmake/report_image_size.cmake
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_stack.py
            ${LinkedObject}
            ${CMAKE_BINARY_DIR}/${Name}-stack-usage.txt ${STACK_BUDGET} ${LLVM_OBJDUMP}
            || (${CMAKE_COMMAND} -E remove ${Output} && false)
    DEPENDS ${Name}_objects $<TARGET_OBJECTS:${Name}_objects>
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${EFI_OUTPUT}")
  add_custom_target(${Name} ALL DEPENDS ${Output})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGES ${Output})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGE_LIMITS ${EFI_SIZE_LIMIT})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGE_GOALS ${EFI_GOAL})
  set_property(GLOBAL APPEND PROPERTY EFI_IMAGE_TARGETS ${Name})
endfunction()

# "cmake --build build --target image_sizes" prints the size of every image the build makes.
# It is made once the whole project is read, so it knows every add_efi_image call.
function(add_image_size_report)
  get_property(Images GLOBAL PROPERTY EFI_IMAGES)
  get_property(Limits GLOBAL PROPERTY EFI_IMAGE_LIMITS)
  get_property(Goals GLOBAL PROPERTY EFI_IMAGE_GOALS)
  get_property(Targets GLOBAL PROPERTY EFI_IMAGE_TARGETS)
  string(REPLACE ";" "|" Images "${Images}")
  string(REPLACE ";" "|" Limits "${Limits}")
  string(REPLACE ";" "|" Goals "${Goals}")
  add_custom_target(image_sizes
    COMMAND ${CMAKE_COMMAND} "-DIMAGES=${Images}" "-DLIMITS=${Limits}" "-DGOALS=${Goals}"
            -P ${CMAKE_SOURCE_DIR}/cmake/report_image_size.cmake
    DEPENDS ${Targets}
    VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL add_image_size_report)

add_efi_image(payload_driver
  SUBSYSTEM efi_boot_service_driver
  ENTRY DriverEntry
  OUTPUT payload-driver.efi
  SOURCES ${LIBRARY_SOURCES} ${PAYLOAD_DRIVER_ENTRY} entry/image_runtime.cpp
  EXPORTS TextToNodeTable NodeToTextTable NodeTypeNameTable)

# The second image over the same library: the standard device path protocols.
add_efi_image(devpath_protocols
  SUBSYSTEM efi_boot_service_driver
  ENTRY ProtocolDriverEntry
  OUTPUT devpath-protocols.efi
  GOAL 49152
  SOURCES ${LIBRARY_SOURCES} ${PROTOCOL_DRIVER_ENTRY} entry/image_runtime.cpp)
