# The DOS build's compiler flags: real-mode 16-bit code for a 386 or later,
# freestanding. The DOS toolchain compiles with them, and a host test compiles
# the console core with them to check that it needs no runtime.
set(DOS_CXX_FLAGS "-m16 -march=i386 -ffunction-sections -fdata-sections -ffreestanding -fno-exceptions -fno-rtti -fno-pie -fno-pic")
string(APPEND DOS_CXX_FLAGS " -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics")
# libstdc++'s headers want gnu/stubs-32.h from the 32-bit C library.
string(APPEND DOS_CXX_FLAGS " -isystem ${CMAKE_CURRENT_LIST_DIR}/include")
