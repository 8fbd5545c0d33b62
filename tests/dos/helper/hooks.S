// The test program's interrupt hooks and its call of DOS's EXEC. Each hook
// runs its C++ handler on the test program's own segment and stack, with the
// caller's AX in hook_ax, then goes on to the interrupt's original handler
// with the caller's registers. A hook entered from inside a handler (the
// handler's own BIOS calls) goes straight on.
	.code16
	.text

.macro HOOK name, handler, original
	.globl \name
\name:
	cmpb $0, %cs:in_hook
	jne 1f
	movb $1, %cs:in_hook
	pushw %ds
	pushw %es
	pushal
	movw %ax, %cs:hook_ax
	movw %ss, %cs:caller_ss
	movl %esp, %cs:caller_esp
	movw %cs, %ax
	movw %ax, %ds
	movw %ax, %es
	movw %ax, %ss
	movl $hook_stack_top, %esp
	cld
	calll \handler
	movw %cs:caller_ss, %ss
	movl %cs:caller_esp, %esp
	popal
	popw %es
	popw %ds
	movb $0, %cs:in_hook
1:	ljmp *%cs:\original
.endm

	HOOK keyboard_hook, OnKeyboard, original_keyboard
	HOOK system_hook, OnSystem, original_system
	HOOK dos_hook, OnDos, original_dos

// uint16_t RunProgram(const char* path, ExecBlock* block): DOS's EXEC (int
// 21h AX=4B00h), which may lose every register, the stack too. Returns 0,
// or DOS's error code.
	.globl RunProgram
RunProgram:
	movl 4(%esp), %edx
	movl 8(%esp), %eax
	pushl %ebx
	pushl %esi
	pushl %edi
	pushl %ebp
	pushw %ds
	pushw %es
	movl %eax, %ebx
	movw %ss, %cs:exec_ss
	movl %esp, %cs:exec_esp
	movw $0x4b00, %ax
	int $0x21
	cli
	movw %cs:exec_ss, %ss
	movl %cs:exec_esp, %esp
	sti
	popw %es
	popw %ds
	popl %ebp
	popl %edi
	popl %esi
	popl %ebx
	jc 2f
	xorl %eax, %eax
2:	movzwl %ax, %eax
	retl

	.bss
in_hook: .byte 0
	.balign 4
caller_esp: .long 0
caller_ss: .word 0
exec_esp: .long 0
exec_ss: .word 0
	.globl hook_ax
hook_ax: .word 0
	.balign 16
hook_stack: .space 2048
hook_stack_top:

	.section .note.GNU-stack, "", @progbits
