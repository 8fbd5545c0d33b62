# cmake -DFILE=PATH -DLIMIT=BYTES -DPROGRAM=ELF -DNM=NM -DMEMORY_LIMIT=BYTES
#   -P check_size.cmake
# Prints the .COM file's size and the free memory the program needs (the
# linker script's paragraphs_needed, read from the linked program), and fails
# when either is not below its limit.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
if(NOT symbols MATCHES "([0-9a-f]+) A paragraphs_needed")
  message(FATAL_ERROR "${PROGRAM} has no paragraphs_needed")
endif()
math(EXPR memory "0x${CMAKE_MATCH_1} * 16")
message(STATUS "${name}: ${size} bytes (limit ${LIMIT}); "
  "needs ${memory} bytes of free memory (limit ${MEMORY_LIMIT})")
if(NOT size LESS LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes, not under ${LIMIT}")
endif()
if(NOT memory LESS MEMORY_LIMIT)
  message(FATAL_ERROR "${name} needs ${memory} bytes of free memory, not under ${MEMORY_LIMIT}")
endif()
