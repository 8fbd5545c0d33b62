# cmake -DFILE=PATH -DLIMIT=BYTES -P check_size.cmake: prints the file's size
# and fails when it is not below the limit.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
message(STATUS "${name}: ${size} bytes (limit ${LIMIT})")
if(NOT size LESS LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes, not under ${LIMIT}")
endif()
