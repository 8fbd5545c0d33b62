# The DOS build: real-mode 16-bit code for a 386 or later, linked into one
# .COM segment. The host's g++ compiles it; nothing of a C library is linked.
set(CMAKE_SYSTEM_NAME DOS)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# The compiler check cannot link a program without the start-up code.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(dos_flags "-m16 -march=i386 -ffunction-sections -fdata-sections -ffreestanding -fno-exceptions -fno-rtti -fno-pie -fno-pic")
string(APPEND dos_flags " -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics")
# libstdc++'s headers want gnu/stubs-32.h from the 32-bit C library.
string(APPEND dos_flags " -isystem ${CMAKE_CURRENT_LIST_DIR}/include")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--gc-sections -T ${CMAKE_CURRENT_LIST_DIR}/com.ld -Wl,--no-warn-rwx-segments")
# Small enough to load anywhere: the program is one 64 KiB segment.
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")
