// The start of the .COM program: DOS enters at offset 0x100 with CS = DS =
// ES = SS, and gives the program the largest free block of memory, which may
// be less than the segment; the word at offset 2 of the program segment
// prefix is the segment just past the block.
	.code16
	.section .start, "ax"
	.globl start
start:
	// Nothing past the loaded image is touched before the block is known
	// to hold the data and the stack, and the stack is in the block before
	// an interrupt may use it: DOS puts it at the segment's top.
	cli
	movw 2, %ax
	movw %cs, %bx
	subw %bx, %ax
	cmpw $0x1000, %ax
	jae 1f
	movw %ax, %bx
	shlw $4, %bx
	movw %bx, %sp
1:	sti
	cmpw $paragraphs_needed, %ax
	jb too_little_memory
	cld
	// 16-bit code built by GCC addresses the stack through ESP.
	movzwl %sp, %esp
	// The BSS is not in the file, and DOS leaves in it what an earlier
	// program left in that memory.
	movw $bss_start, %di
	movw $bss_end, %cx
	subw %di, %cx
	xorw %ax, %ax
	rep stosb
	// The constructors of static objects, in order.
	movw $init_array_start, %si
1:	cmpw $init_array_end, %si
	jae 2f
	calll *(%si)
	addw $4, %si
	jmp 1b
2:	calll main
	movb $0x4c, %ah
	int $0x21

// Too little memory: the message on the standard error, and status 1.
too_little_memory:
	movb $0x40, %ah
	movw $2, %bx
	movw $too_little_memory_message_end - too_little_memory_message, %cx
	movw $too_little_memory_message, %dx
	int $0x21
	movw $0x4c01, %ax
	int $0x21
too_little_memory_message:
	.ascii "release_screen: not enough free memory\r\n"
too_little_memory_message_end:

	.section .note.GNU-stack, "", @progbits
