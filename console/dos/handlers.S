// The DOS console's interrupt handlers.
	.code16
// The break key's handler (int 1Bh): it only records the request; the
// console acts on it at its next line write or key read.
	.text
	.globl dos_break_handler
dos_break_handler:
	movb $1, %cs:dos_break_requested
	iret

// DOS's Ctrl-C handler (int 23h): returning carries on with the program, so
// DOS never ends it behind the console's back.
	.globl dos_ctrl_c_handler
dos_ctrl_c_handler:
	iret

	.section .note.GNU-stack, "", @progbits
