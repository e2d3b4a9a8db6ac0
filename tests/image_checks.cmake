# The shipped images' headers: AMD64, EFI boot service driver, no imports, no SSE.
if(BUILD_IMAGE)
  foreach(Image payload-driver devpath-protocols)
    if(Image STREQUAL "payload-driver")
      set(TestName image_headers_imports_and_registers)
    else()
      set(TestName ${Image}_headers_imports_and_registers)
    endif()
    add_test(NAME ${TestName}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_image.py
                     ${CMAKE_BINARY_DIR}/bin/${Image}.efi ${LLVM_READOBJ} AMD64
                     IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER)
  endforeach()
endif()
