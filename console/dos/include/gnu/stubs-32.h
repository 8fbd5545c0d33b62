// libstdc++'s <cstdint> and friends reach the 32-bit C library's stubs file
// through its headers; the DOS build uses none of the C library, so the file
// is empty.
