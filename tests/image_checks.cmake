# SPDX-License-Identifier: MIT
# The shipped images' headers on every machine: the machine field, EFI boot service
# driver, no imports, base relocations present.
if(BUILD_IMAGE)
  foreach(Machine IN LISTS IMAGE_MACHINES)
    foreach(Image payload-driver devpath-protocols)
      set(TestName ${Image}_headers_and_imports)
      if(NOT Machine STREQUAL "x64")
        set(TestName ${TestName}_${Machine})
      endif()
      add_test(NAME ${TestName}
               COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_image.py
                       ${CMAKE_BINARY_DIR}/bin/${IMAGE_DIR_${Machine}}${Image}.efi ${LLVM_READOBJ}
                       ${IMAGE_PE_MACHINE_${Machine}} IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER)
    endforeach()
  endforeach()
endif()
