# SPDX-License-Identifier: MIT
# The shipped driver images, loaded and called from the host by our own PE32+
# loader (the x86-64 ones), or loaded and read (the AArch64 and RISC-V 64 ones, which the
# QEMU test runs). A program of its own, so host_tests never waits on the image link.
if(BUILD_IMAGE)
  add_executable(image_loader_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/image_loader_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/pe_image.cpp)
  host_target(image_loader_tests)
  target_link_libraries(image_loader_tests PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(image_loader_tests PRIVATE
    PAYLOAD_DRIVER_IMAGE="${CMAKE_BINARY_DIR}/bin/payload-driver.efi"
    PROTOCOL_DRIVER_IMAGE="${CMAKE_BINARY_DIR}/bin/devpath-protocols.efi"
    IMAGE_DIRECTORY="${CMAKE_BINARY_DIR}/bin")
  foreach(Machine IN LISTS IMAGE_MACHINES)
    efi_image_target(Payload payload_driver ${Machine})
    efi_image_target(Protocols devpath_protocols ${Machine})
    add_dependencies(image_loader_tests ${Payload} ${Protocols})
  endforeach()
  gtest_discover_tests(image_loader_tests DISCOVERY_TIMEOUT 60)
endif()
