# The firmware test application run inside U-Boot's UEFI layer under QEMU.
# Skipped, loudly, where QEMU, U-Boot for QEMU x86-64 or mtools are missing.
if(BUILD_IMAGE AND TARGET firmware_test_app)
  add_test(NAME firmware_test_in_qemu
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/run_in_qemu.py
                   --app ${CMAKE_BINARY_DIR}/bin/firmware-test.efi
                   --driver ${CMAKE_BINARY_DIR}/bin/payload-driver.efi
                   --protocols ${CMAKE_BINARY_DIR}/bin/devpath-protocols.efi
                   --workdir ${CMAKE_BINARY_DIR}/firmware_test_run
                   --timeout 100)
  set_tests_properties(firmware_test_in_qemu PROPERTIES
                       SKIP_RETURN_CODE 77
                       TIMEOUT 150
                       LABELS firmware)
endif()
