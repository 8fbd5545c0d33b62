# The DOS build: real-mode 16-bit code for a 386 or later, linked into one
# .COM segment. The host's g++ compiles it; nothing of a C library is linked.
set(CMAKE_SYSTEM_NAME DOS)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# The compiler check cannot link a program without the start-up code.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

include(${CMAKE_CURRENT_LIST_DIR}/flags.cmake)
set(CMAKE_CXX_FLAGS_INIT "${DOS_CXX_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--gc-sections -T ${CMAKE_CURRENT_LIST_DIR}/com.ld -Wl,--no-warn-rwx-segments")
# Small enough to load anywhere: the program is one 64 KiB segment, compiled
# for the smallest code.
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "")
