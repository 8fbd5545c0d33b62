// DOSTEST.COM: runs RSCREEN.COM from the current folder and plays the user
// to it, as a test script on the command line says, then writes what it saw.
//
//   DOSTEST [m:MODE] [a:ATTRIBUTE] [f:FREE] [w1:ACTION] [w2:ACTION] [lN:ACTION]
//
// m: the video mode to start in (hex); a: the attribute (hex) put under the
// cursor at start; f: the paragraphs (hex) of memory left free for the show,
// in one block followed by a guard block the show must not touch. wN: what
// the user does when the show's Nth key wait begins, lN: while message line N
// is shown (the show pauses after it). An ACTION is `break` (the break key)
// or keys as the BIOS queues them, scan code and character in hex,
// comma-separated (4800 cursor up, 48E0 the grey one).
//
// It writes WAIT1.SCR and WAIT2.SCR (the screen as each key wait begins),
// END.SCR (after the end): 80x25 cells of character and attribute, then the
// cursor's row and column (from the CRT controller) and the video mode;
// ERRORS.TXT: what the show wrote on its standard error; and RESULT.TXT: one
// "name value" per line.
#include <cstdint>

#include "console/dos/bios.h"

using namespace console::dos;

extern "C" {
extern std::uint16_t hook_ax;
FarPointer original_keyboard;
FarPointer original_system;
FarPointer original_dos;
void keyboard_hook();
void system_hook();
void dos_hook();
struct ExecBlock {
  std::uint16_t environment;
  FarPointer command_tail;
  FarPointer first_fcb;
  FarPointer second_fcb;
};
std::uint16_t RunProgram(const char* path, ExecBlock* block);
void OnKeyboard();
void OnSystem();
void OnDos();
}

namespace {

constexpr int kScreenBytes = 4000;
constexpr int kDumpBytes = kScreenBytes + 3;
constexpr int kKeyWaits = 2;
constexpr int kMessageLines = 19;
constexpr int kMaxKeys = 8;

struct Action {
  bool set = false;
  bool press_break = false;
  std::uint16_t keys[kMaxKeys] = {};
  int key_count = 0;
};

struct Script {
  int mode = -1;
  int attribute = -1;
  int free_paragraphs = -1;
  Action at_key_wait[kKeyWaits + 1];
  Action at_message_line[kMessageLines + 1];
} script;

// What the show did.
std::uint8_t dumps[kKeyWaits][kDumpBytes];
int key_waits = 0;
int unanswered_key_waits = 0;
bool last_key_call_was_read = true;
int message_lines = 0;
std::uint8_t last_screen[kScreenBytes];
std::uint8_t screen_now[kScreenBytes];
bool show_running = false;
std::uint8_t vectors_at_start[1024];
std::uint8_t vectors_at_end[1024];
bool ended_by_call = false;
std::uint16_t show_segment = 0;
std::uint8_t break_checking_at_end = 0;

void CopyIn(void* destination, std::uint16_t segment, std::uint16_t offset, std::uint16_t count) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %[segment], %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+D"(destination), "+S"(offset), "+c"(count)
      : [segment] "r"(segment)
      : "memory");
}

std::uint8_t CrtController(std::uint8_t index) {
  OutPort(0x3D4, index);
  return InPort(0x3D5);
}

void Dump(std::uint8_t* dump) {
  CopyIn(dump, kColourText, 0, kScreenBytes);
  const unsigned location = static_cast<unsigned>(CrtController(0x0E)) << 8 | CrtController(0x0F);
  dump[kScreenBytes] = static_cast<std::uint8_t>(location / 80);
  dump[kScreenBytes + 1] = static_cast<std::uint8_t>(location % 80);
  dump[kScreenBytes + 2] = GetVideoState().mode;
}

bool KeyQueueEmpty() { return PeekWord(kBiosData, 0x1A) == PeekWord(kBiosData, 0x1C); }

int KeysQueued() {
  const int head = PeekWord(kBiosData, 0x1A);
  const int tail = PeekWord(kBiosData, 0x1C);
  const int size = PeekWord(kBiosData, 0x82) - PeekWord(kBiosData, 0x80);
  return ((tail - head + size) % size) / 2;
}

void Perform(const Action& action) {
  if (action.press_break) asm volatile("int $0x1b" : : : "memory");
  for (int i = 0; i < action.key_count; ++i) {
    std::uint16_t ax = 0x0500;
    std::uint16_t cx = action.keys[i];
    asm volatile("int $0x16" : "+a"(ax), "+c"(cx) : : "cc", "memory");
  }
}

}  // namespace

// A key wait begins where the show asks for a key for the first time since it
// last read one.
void OnKeyboard() {
  const std::uint8_t function = static_cast<std::uint8_t>(hook_ax >> 8);
  if (!show_running) return;
  if (function == 0x00 || function == 0x10) {
    last_key_call_was_read = true;
    return;
  }
  if (function != 0x01 && function != 0x11) return;
  if (!last_key_call_was_read) return;
  last_key_call_was_read = false;
  ++key_waits;
  if (key_waits <= kKeyWaits) Dump(dumps[key_waits - 1]);
  const Action* action = key_waits <= kKeyWaits ? &script.at_key_wait[key_waits] : nullptr;
  if (action && action->set) {
    Perform(*action);
  } else if (KeyQueueEmpty()) {
    // Nobody would answer: the break key ends the show, and the test fails.
    ++unanswered_key_waits;
    Perform(Action{true, true, {}, 0});
  }
}

// The show's pauses between its first and second key wait follow its message
// lines: each new screen is the next line.
void OnSystem() {
  if (!show_running || (hook_ax >> 8) != 0x86 || key_waits != 1) return;
  CopyIn(screen_now, kColourText, 0, kScreenBytes);
  bool changed = false;
  for (int i = 0; i < kScreenBytes; ++i) {
    if (screen_now[i] != last_screen[i]) changed = true;
    last_screen[i] = screen_now[i];
  }
  if (!changed || message_lines >= kMessageLines) return;
  ++message_lines;
  if (script.at_message_line[message_lines].set) Perform(script.at_message_line[message_lines]);
}

// The vectors, DOS's break checking and the show's segment at the show's end,
// before DOS gives back what it keeps for the program that ran the show.
void OnDos() {
  if (show_running && (hook_ax >> 8) == 0x4C) {
    ended_by_call = true;
    // int 21h AH=62h: the program segment prefix of the show.
    std::uint16_t ax = 0x6200;
    asm volatile("int $0x21" : "+a"(ax), "=b"(show_segment) : : "cc", "memory");
    CopyIn(vectors_at_end, 0, 0, sizeof vectors_at_end);
    break_checking_at_end = GetBreakChecking();
  }
}

namespace {

// A piece of the command line. The program has no C library, so none of
// std::string_view's searches.
struct Word {
  const char* text;
  int length;
  bool Is(const char* other) const {
    int i = 0;
    for (; i < length; ++i) {
      if (other[i] != text[i]) return false;
    }
    return other[i] == 0;
  }
  // The part before the first `separator`, and the rest after it.
  Word Before(char separator) const {
    int i = 0;
    while (i < length && text[i] != separator) ++i;
    return {text, i};
  }
  Word After(char separator) const {
    const Word before = Before(separator);
    return before.length < length ? Word{text + before.length + 1, length - before.length - 1}
                                  : Word{text + length, 0};
  }
};

int Number(Word word, int base) {
  int value = 0;
  for (int i = 0; i < word.length; ++i) {
    const char c = word.text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * base + digit;
  }
  return value;
}

Action ParseAction(Word word) {
  Action action;
  action.set = true;
  if (word.Is("break")) {
    action.press_break = true;
    return action;
  }
  while (word.length > 0 && action.key_count < kMaxKeys) {
    action.keys[action.key_count++] = static_cast<std::uint16_t>(Number(word.Before(','), 16));
    word = word.After(',');
  }
  return action;
}

bool ParseWord(Word word) {
  const Word name = word.Before(':');
  const Word value = word.After(':');
  if (name.length == word.length) return false;
  if (name.Is("m")) {
    script.mode = Number(value, 16);
  } else if (name.Is("a")) {
    script.attribute = Number(value, 16);
  } else if (name.Is("f")) {
    script.free_paragraphs = Number(value, 16);
  } else if (name.Is("w1") || name.Is("w2")) {
    script.at_key_wait[name.text[1] - '0'] = ParseAction(value);
  } else if (name.length > 1 && name.text[0] == 'l') {
    const int line = Number({name.text + 1, name.length - 1}, 10);
    if (line < 1 || line > kMessageLines) return false;
    script.at_message_line[line] = ParseAction(value);
  } else {
    return false;
  }
  return true;
}

// The command line, from the program segment prefix: its length at 80h, then
// its characters.
bool ParseCommandLine() {
  static char characters[127];
  const std::uint8_t length = PeekByte(SegmentOfProgram(), 0x80);
  if (length > sizeof characters) return false;
  CopyIn(characters, SegmentOfProgram(), 0x81, length);
  Word line{characters, length};
  while (line.length > 0) {
    const Word word = line.Before(' ');
    if (word.length > 0 && !ParseWord(word)) return false;
    line = line.After(' ');
  }
  return true;
}

FarPointer Hook(std::uint8_t number, void (*hook)()) {
  const FarPointer original = GetVector(number);
  SetVector(number, {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(hook)),
                     SegmentOfProgram()});
  return original;
}

// int 21h AH=3Ch: a new file, empty, or nothing.
bool CreateFile(const char* name, std::uint16_t* handle) {
  std::uint16_t ax = 0x3C00;
  std::uint16_t cx = 0;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "+c"(cx), "=@ccc"(failed) : "d"(name) : "cc", "memory");
  *handle = ax;
  return !failed;
}

void CloseHandle(std::uint16_t handle) {
  std::uint16_t ax = 0x3E00;
  asm volatile("int $0x21" : "+a"(ax), "+b"(handle) : : "cc", "memory");
}

bool WriteFile(const char* name, const void* bytes, std::uint16_t count) {
  std::uint16_t handle;
  if (!CreateFile(name, &handle)) return false;
  WriteHandle(handle, static_cast<const char*>(bytes), count);
  CloseHandle(handle);
  return true;
}

// int 21h AH=45h: a second handle for the same file.
std::uint16_t DuplicateHandle(std::uint16_t handle) {
  std::uint16_t ax = 0x4500;
  asm volatile("int $0x21" : "+a"(ax), "+b"(handle) : : "cc", "memory");
  return ax;
}

// int 21h AH=46h: handle `to` made another handle for the file of `from`.
void RedirectHandle(std::uint16_t from, std::uint16_t to) {
  std::uint16_t ax = 0x4600;
  asm volatile("int $0x21" : "+a"(ax), "+b"(from), "+c"(to) : : "cc", "memory");
}

class Text {
 public:
  void Append(const char* part) {
    for (; *part != 0; ++part) {
      if (length_ < sizeof bytes_) bytes_[length_++] = *part;
    }
  }
  void Number(unsigned value) {
    char digits[6];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0 && length_ < sizeof bytes_) bytes_[length_++] = digits[--count];
  }
  void Line(const char* name, unsigned value) {
    Append(name);
    Append(" ");
    Number(value);
    Append("\r\n");
  }
  const char* data() const { return bytes_; }
  std::uint16_t size() const { return static_cast<std::uint16_t>(length_); }

 private:
  char bytes_[512];
  unsigned length_ = 0;
};

[[noreturn]] void Fail(const char* message) {
  std::uint16_t length = 0;
  while (message[length] != 0) ++length;
  WriteHandle(2, message, length);
  Terminate(2);
}

// DOS's memory, in paragraphs of 16 bytes. int 21h AH=48h: a new block, or
// false with the largest free block's size in `paragraphs`.
bool Allocate(std::uint16_t* paragraphs, std::uint16_t* segment) {
  std::uint16_t ax = 0x4800;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "+b"(*paragraphs), "=@ccc"(failed) : : "cc", "memory");
  *segment = ax;
  return !failed;
}

std::uint16_t LargestFreeBlock() {
  std::uint16_t paragraphs = 0xFFFF;
  std::uint16_t segment;
  Allocate(&paragraphs, &segment);
  return paragraphs;
}

// int 21h AH=4Ah: the block at `segment` made this size.
bool Resize(std::uint16_t segment, std::uint16_t paragraphs) {
  std::uint16_t ax = 0x4A00;
  bool failed;
  asm volatile("pushw %%es\n\tmovw %3, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax), "+b"(paragraphs), "=@ccc"(failed)
               : "r"(segment)
               : "cc", "memory");
  return !failed;
}

// The guard block: as much as a whole segment from the free memory's start
// would reach past it, filled with a word the show never writes there.
constexpr std::uint16_t kGuardParagraphs = 0x1000;
constexpr std::uint16_t kGuardWord = 0x5AA5;
std::uint16_t guard_segment = 0;

void FillGuard() {
  std::uint16_t offset = 0;
  std::uint16_t count = kGuardParagraphs * 8;
  asm volatile("pushw %%es\n\tmovw %[segment], %%es\n\trep stosw\n\tpopw %%es"
               : "+D"(offset), "+c"(count)
               : "a"(kGuardWord), [segment] "r"(guard_segment)
               : "memory");
}

// Whether the guard block holds its word everywhere but in the last three
// words of the show's segment: DOSBox starts a .COM with its stack at the
// segment's top however small the block, and writes them itself before the
// program's first instruction.
bool GuardIntact() {
  const std::uint32_t loader_words =
      show_segment * 16ul + 0xFFFA - static_cast<std::uint32_t>(guard_segment) * 16;
  for (std::uint32_t offset = 0; offset < kGuardParagraphs * 16ul; offset += 2) {
    if (offset - loader_words < 6) continue;
    if (PeekWord(guard_segment, static_cast<std::uint16_t>(offset)) != kGuardWord) return false;
  }
  return true;
}

// Takes all of the largest free block but `free_paragraphs` just below the
// guard block at its top: the free block that is left is the largest.
void LeaveFree(std::uint16_t free_paragraphs) {
  std::uint16_t all = LargestFreeBlock();
  std::uint16_t filler;
  // Room for the guard, the free block, their headers and a filler.
  if (all < free_paragraphs + kGuardParagraphs + 3 || !Allocate(&all, &filler)) {
    Fail("DOSTEST: not enough memory for the test\r\n");
  }
  // The guard block in the top of the filler, made free and taken back.
  const std::uint16_t below_guard = all - kGuardParagraphs - 1;
  std::uint16_t guard_size = kGuardParagraphs;
  if (!Resize(filler, below_guard) || !Allocate(&guard_size, &guard_segment) ||
      guard_segment != filler + below_guard + 1 ||
      !Resize(filler, below_guard - free_paragraphs - 1)) {
    Fail("DOSTEST: cannot lay out the memory\r\n");
  }
  FillGuard();
}

// Whether DOS's chain of memory blocks holds from the first block (its
// segment is the word before DOS's list of lists) to the last: each block
// starts with 'M', the last with 'Z'.
bool MemoryChainIntact() {
  std::uint16_t lists_segment;
  std::uint16_t lists_offset;
  asm volatile("pushw %%es\n\tmovb $0x52, %%ah\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
               : "=r"(lists_segment), "=b"(lists_offset)
               :
               : "ax", "cc", "memory");
  std::uint16_t block = PeekWord(lists_segment, lists_offset - 2);
  for (int count = 0; count < 1000; ++count) {
    const std::uint8_t signature = PeekByte(block, 0);
    if (signature == 'Z') return true;
    if (signature != 'M') return false;
    block = static_cast<std::uint16_t>(block + PeekWord(block, 3) + 1);
  }
  return false;
}

}  // namespace

int main() {
  if (!ParseCommandLine()) Fail("DOSTEST: cannot read the test script\r\n");
  // The program keeps its own 64 KiB; the rest is for the show.
  Resize(SegmentOfProgram(), 0x1000);
  if (script.free_paragraphs >= 0) LeaveFree(static_cast<std::uint16_t>(script.free_paragraphs));
  const std::uint16_t largest_free = LargestFreeBlock();
  const bool chain_intact_at_start = MemoryChainIntact();
  if (script.mode >= 0) Video(static_cast<std::uint16_t>(script.mode));
  if (script.attribute >= 0) {
    Video(0x0200, 0, 0, 0x0C28);
    Video(static_cast<std::uint16_t>(0x0900 | ' '), static_cast<std::uint16_t>(script.attribute),
          1);
  }
  // With DOS looking for Ctrl-C at every call, as the show must not let it.
  const std::uint8_t break_checking = GetBreakChecking();
  SetBreakChecking(1);

  static const char kTail[] = {0, '\r'};
  const std::uint16_t segment = SegmentOfProgram();
  ExecBlock block{0,
                  {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(kTail)), segment},
                  {0x5C, segment},
                  {0x6C, segment}};
  // The show's standard error goes to ERRORS.TXT.
  std::uint16_t errors;
  if (!CreateFile("ERRORS.TXT", &errors)) Fail("DOSTEST: cannot write\r\n");
  const std::uint16_t standard_error = DuplicateHandle(2);
  RedirectHandle(errors, 2);
  CloseHandle(errors);
  original_keyboard = Hook(0x16, keyboard_hook);
  original_system = Hook(0x15, system_hook);
  original_dos = Hook(0x21, dos_hook);
  CopyIn(vectors_at_start, 0, 0, sizeof vectors_at_start);
  show_running = true;
  const std::uint16_t exec_error = RunProgram("RSCREEN.COM", &block);
  show_running = false;
  RedirectHandle(standard_error, 2);
  CloseHandle(standard_error);
  SetVector(0x21, original_dos);
  SetVector(0x15, original_system);
  SetVector(0x16, original_keyboard);

  std::uint8_t end[kDumpBytes];
  Dump(end);
  std::uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
  SetBreakChecking(break_checking);

  Text result;
  result.Line("exec_error", exec_error);
  result.Line("status", ax & 0xFF);
  result.Line("termination", ax >> 8);
  result.Line("ended_by_call", ended_by_call ? 1 : 0);
  result.Line("largest_free", largest_free);
  result.Line("memory_chain_intact", chain_intact_at_start && MemoryChainIntact() ? 1 : 0);
  if (guard_segment != 0) result.Line("guard_intact", GuardIntact() ? 1 : 0);
  int changed_vectors = 0;
  // 22h is where DOS goes at the show's end, set by DOS for the run.
  for (int vector = 0; vector < 256; ++vector) {
    if (vector == 0x22) continue;
    for (int byte = 0; byte < 4; ++byte) {
      if (vectors_at_start[vector * 4 + byte] != vectors_at_end[vector * 4 + byte]) {
        result.Line("changed_vector", static_cast<unsigned>(vector));
        ++changed_vectors;
        break;
      }
    }
  }
  result.Line("changed_vectors", static_cast<unsigned>(changed_vectors));
  result.Line("break_checking_at_end", break_checking_at_end);
  result.Line("key_waits", static_cast<unsigned>(key_waits));
  result.Line("unanswered_key_waits", static_cast<unsigned>(unanswered_key_waits));
  result.Line("message_lines", static_cast<unsigned>(message_lines));
  result.Line("keys_left", static_cast<unsigned>(KeysQueued()));
  if (key_waits >= 1) WriteFile("WAIT1.SCR", dumps[0], kDumpBytes);
  if (key_waits >= 2) WriteFile("WAIT2.SCR", dumps[1], kDumpBytes);
  WriteFile("END.SCR", end, kDumpBytes);
  if (!WriteFile("RESULT.TXT", result.data(), result.size())) Fail("DOSTEST: cannot write\r\n");
  return 0;
}
