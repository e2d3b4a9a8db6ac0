# SPDX-License-Identifier: MIT
# Debian 12's systemd-boot in U-Boot on AArch64 under QEMU, a real client of the protocol
# driver: its status screen and LoaderImageIdentifier without the driver and with it started
# with "replace". The package is fetched into the build tree (skipped only when it cannot
# be). The images are the same in every build, so builds with sanitizers leave it out.
if(BUILD_IMAGE AND "aa64" IN_LIST IMAGE_MACHINES AND NOT ENABLE_SANITIZERS)
  add_test(NAME systemd_boot_in_qemu_aa64
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/systemd_boot_test.py
                   --devpath $<TARGET_FILE:devpath>
                   --protocols ${CMAKE_BINARY_DIR}/bin/${IMAGE_DIR_aa64}devpath-protocols.efi
                   --fetch ${CMAKE_CURRENT_SOURCE_DIR}/fetch-debian-package.sh
                   --packages ${CMAKE_BINARY_DIR}/debian-packages
                   --workdir ${CMAKE_BINARY_DIR}/systemd_boot_run
                   --timeout 100)
  set_tests_properties(systemd_boot_in_qemu_aa64 PROPERTIES
                       SKIP_RETURN_CODE 77
                       TIMEOUT 250
                       LABELS firmware)
endif()
