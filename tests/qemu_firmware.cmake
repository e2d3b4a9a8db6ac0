# SPDX-License-Identifier: MIT
# The firmware test application run inside U-Boot's UEFI layer under QEMU, two tests per
# machine: the protocol driver started without and with the load option "replace" (they run
# in parallel). Skipped, loudly, where that machine's QEMU, U-Boot or mtools are missing.
if(BUILD_IMAGE AND TARGET firmware_test_app)
  foreach(Machine IN LISTS IMAGE_MACHINES)
    set(Bin ${CMAKE_BINARY_DIR}/bin/${IMAGE_DIR_${Machine}})
    if(Machine STREQUAL "x64")
      set(TestName firmware_test_in_qemu)
    else()
      set(TestName firmware_test_in_qemu_${Machine})
    endif()
    foreach(Mode IN ITEMS "" replace)
      if(Mode STREQUAL "")
        set(Name ${TestName})
        set(ModeArgument "")
      elseif(Machine STREQUAL "aa64")
        # Here "replace" comes from the Driver#### entry the devpath tool writes, started
        # by U-Boot's boot manager; systemd_boot_in_qemu_aa64 starts it from bootargs.
        set(Name ${TestName}_${Mode})
        set(ModeArgument --boot-option $<TARGET_FILE:devpath>)
      else()
        set(Name ${TestName}_${Mode})
        set(ModeArgument --${Mode})
      endif()
      add_test(NAME ${Name}
               COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/run_in_qemu.py
                       --machine ${Machine} ${ModeArgument}
                       --app ${Bin}firmware-test.efi
                       --driver ${Bin}payload-driver.efi
                       --protocols ${Bin}devpath-protocols.efi
                       --workdir ${CMAKE_BINARY_DIR}/firmware_test_run/${Machine}${Mode}
                       --timeout 200)
      set_tests_properties(${Name} PROPERTIES
                           SKIP_RETURN_CODE 77
                           TIMEOUT 250
                           LABELS firmware)
    endforeach()
  endforeach()
endif()
