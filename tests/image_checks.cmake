# The shipped image's headers: AMD64, EFI boot service driver, no imports, no SSE.
if(BUILD_IMAGE)
  add_test(NAME image_headers_imports_and_registers
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_image.py
                   ${CMAKE_BINARY_DIR}/bin/payload-driver.efi ${LLVM_READOBJ} ${LLVM_OBJDUMP}
                   IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER)
endif()
