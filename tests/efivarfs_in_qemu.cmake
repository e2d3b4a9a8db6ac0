# SPDX-License-Identifier: MIT
# The tool against a real firmware's efivarfs, in an AArch64 build: U-Boot stores the boot
# variables, Debian's arm64 kernel boots from its prompt into an initramfs holding busybox
# and the tool (linked statically), and the listing and every refused write are checked.
# Skipped only when Debian's packages cannot be fetched.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  # The tool's own sources, linked with -static so that the initramfs needs no libraries.
  get_target_property(ToolSources devpath SOURCES)
  get_target_property(ToolSourceDir devpath SOURCE_DIR)
  list(TRANSFORM ToolSources PREPEND ${ToolSourceDir}/ REGEX "^[^$/]")
  get_target_property(ToolDefinitions devpath COMPILE_DEFINITIONS)
  get_target_property(ToolLibraries devpath LINK_LIBRARIES)
  add_executable(devpath_static_tool ${ToolSources})
  host_target(devpath_static_tool)
  target_compile_definitions(devpath_static_tool PRIVATE ${ToolDefinitions})
  target_link_libraries(devpath_static_tool PRIVATE ${ToolLibraries})
  target_link_options(devpath_static_tool PRIVATE -static)

  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME efivarfs_in_qemu
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/efivarfs_in_qemu.py
                   --tool $<TARGET_FILE:devpath_static_tool>
                   --host-tool ${DEVPATH_TOOL_COMMAND}
                   --packages ${CMAKE_BINARY_DIR}/debian-packages-arm64
                   --workdir ${CMAKE_BINARY_DIR}/efivarfs_run
                   --timeout 240)
  set_tests_properties(efivarfs_in_qemu PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                       LABELS firmware)
endif()
