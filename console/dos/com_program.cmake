# RSCREEN.COM: the linked program's bytes from offset 100h on, as DOS loads
# them into its segment. Its size and the free memory it needs are printed:
# the file must stay under 16 KiB, the memory under the 20 KB that the
# listener's notes (release/README.txt) say it needs.
set(com_file ${PROJECT_BINARY_DIR}/RSCREEN.COM)
add_custom_command(OUTPUT ${com_file}
  COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:release_screen> ${com_file}
  COMMAND ${CMAKE_COMMAND} -DFILE=${com_file} -DLIMIT=16384
    -DPROGRAM=$<TARGET_FILE:release_screen> -DNM=${CMAKE_NM} -DMEMORY_LIMIT=20480
    -P ${CMAKE_CURRENT_LIST_DIR}/check_size.cmake
  DEPENDS release_screen
  VERBATIM)
add_custom_target(rscreen_com ALL DEPENDS ${com_file})

# The program that runs RSCREEN.COM in DOSBox for the tests.
add_subdirectory(tests/dos/helper dos_test_helper)
