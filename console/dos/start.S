// The start of the .COM program: DOS enters at offset 0x100 with CS = DS =
// ES = SS and the stack at the top of the segment.
	.code16
	.section .start, "ax"
	.globl start
start:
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

	.section .note.GNU-stack, "", @progbits
