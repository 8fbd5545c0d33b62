// The PC BIOS and DOS services the DOS console uses, as inline functions over
// the real-mode interrupts and ports. Memory outside the program's segment
// (the screen at B800h, the BIOS data at 0040h, the interrupt vectors) is
// reached only here, through FS, which the compiler never uses, or through ES,
// which is given back before the compiler sees it again.
#pragma once

#include <cstdint>

namespace console::dos {

// A real-mode address: an offset in a segment.
struct FarPointer {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
};

inline constexpr std::uint16_t kBiosData = 0x0040;
inline constexpr std::uint16_t kColourText = 0xB800;

inline std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "b"(offset));
  return value;
}

inline std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "b"(offset));
  return value;
}

inline std::uint32_t PeekDword(std::uint16_t segment, std::uint16_t offset) {
  std::uint32_t value;
  asm volatile("movw %1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(value) : "r"(segment), "b"(offset));
  return value;
}

inline void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(segment), "b"(offset), "r"(value)
               : "memory");
}

// Copies words from the program's segment to another segment.
inline void CopyWordsOut(std::uint16_t segment, std::uint16_t offset, const void* source,
                         std::uint16_t count) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %[segment], %%es\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+D"(offset), "+S"(source), "+c"(count)
      : [segment] "r"(segment)
      : "memory");
}

inline void DisableInterrupts() { asm volatile("cli" : : : "memory"); }
inline void EnableInterrupts() { asm volatile("sti" : : : "memory"); }
// Sleeps until the next interrupt: the clock's tick, a key or the break key.
inline void Halt() { asm volatile("sti\n\thlt" : : : "memory"); }

inline std::uint8_t InPort(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void OutPort(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

// int 10h: the video BIOS. Some BIOSes lose SI and DI in it.
inline std::uint16_t Video(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                           std::uint16_t dx = 0) {
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "si", "di", "cc", "memory");
  return ax;
}

struct VideoState {
  std::uint8_t mode;  // bit 7 set: the mode was set without clearing
  std::uint8_t columns;
  std::uint8_t page;
};

inline VideoState GetVideoState() {
  std::uint16_t ax = 0x0F00;
  std::uint16_t bx = 0;
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "cx", "dx", "si", "di", "cc", "memory");
  return {static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ax >> 8),
          static_cast<std::uint8_t>(bx >> 8)};
}

// The cursor of page 0 as the BIOS keeps it: row in the high byte.
inline std::uint16_t GetCursor() {
  std::uint16_t ax = 0x0300;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "si", "di", "cc", "memory");
  return dx;
}

// int 16h: the keyboard BIOS. `function` is 00h (read) or 10h (the enhanced
// keyboard's read); function + 1 asks whether a key is queued.
inline bool KeyQueued(std::uint8_t function) {
  std::uint16_t ax = static_cast<std::uint16_t>((function + 1) << 8);
  bool queued;
  asm volatile("int $0x16" : "+a"(ax), "=@ccnz"(queued) : : "cc", "memory");
  return queued;
}

inline std::uint16_t ReadKey(std::uint8_t function) {
  std::uint16_t ax = static_cast<std::uint16_t>(function << 8);
  asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
  return ax;
}

// int 15h AH=86h: the BIOS waits this many microseconds, or returns false at
// once when it cannot. Some BIOSes run on into the block move (AH=87h) and
// copy with the descriptors at ES:SI; they point at zeros, so nothing moves.
inline bool BiosWait(std::uint32_t microseconds) {
  static const std::uint8_t kZeroDescriptors[0x30] = {};
  std::uint16_t ax = 0x8600;
  std::uint16_t cx = static_cast<std::uint16_t>(microseconds >> 16);
  std::uint16_t dx = static_cast<std::uint16_t>(microseconds);
  const std::uint8_t* si = kZeroDescriptors;
  bool failed;
  asm volatile("int $0x15"
               : "+a"(ax), "+c"(cx), "+d"(dx), "+S"(si), "=@ccc"(failed)
               :
               : "bx", "di", "cc", "memory");
  return !failed;
}

// int 21h AH=35h and AH=25h: an interrupt vector, read and set through DOS.
inline FarPointer GetVector(std::uint8_t number) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x3500 | number);
  std::uint16_t offset;
  std::uint16_t segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
               : "+a"(ax), "=r"(segment), "=b"(offset)
               :
               : "cc", "memory");
  return {offset, segment};
}

inline void SetVector(std::uint8_t number, FarPointer handler) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x2500 | number);
  asm volatile("pushw %%ds\n\tmovw %2, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "d"(handler.offset), "r"(handler.segment)
               : "cc", "memory");
}

// int 21h AX=3300h/3301h: whether DOS looks for Ctrl-C at every call.
inline std::uint8_t GetBreakChecking() {
  std::uint16_t ax = 0x3300;
  std::uint16_t dx = 0;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "cc", "memory");
  return static_cast<std::uint8_t>(dx);
}

inline void SetBreakChecking(std::uint8_t on) {
  std::uint16_t ax = 0x3301;
  std::uint16_t dx = on;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "cc", "memory");
}

// int 21h AH=40h: bytes to a DOS file handle (1 standard output, 2 error).
inline void WriteHandle(std::uint16_t handle, const char* bytes, std::uint16_t count) {
  std::uint16_t ax = 0x4000;
  asm volatile("int $0x21" : "+a"(ax), "+b"(handle), "+c"(count) : "d"(bytes) : "cc", "memory");
}

// int 21h AH=4Ch: the end of the program.
[[noreturn]] inline void Terminate(std::uint8_t status) {
  asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | status)) : "memory");
  __builtin_unreachable();
}

inline std::uint16_t SegmentOfProgram() {
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

}  // namespace console::dos
