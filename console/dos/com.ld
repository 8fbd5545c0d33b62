/* A .COM program: one segment, loaded at offset 0x100 after the program
   segment prefix, with CS = DS = ES = SS. The start-up code comes first. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(start)

/* Bytes kept free for the stack between the end of the data and the top of
   the segment, or of a smaller block of memory. */
STACK_ROOM = 0x1000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.start))
    *(.text.startup .text.startup.*)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    bss_end = .;
  }
  ASSERT(bss_end + STACK_ROOM <= 0x10000,
         "the program does not fit one 64 KiB segment with its stack")
  /* The memory the start-up code checks the block DOS gave it for, from
     the program segment prefix on. */
  paragraphs_needed = (bss_end + STACK_ROOM + 15) / 16;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
