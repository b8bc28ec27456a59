/* Entry of the .COM: CS = DS = ES = SS = the PSP.  DOS may have loaded
 * the program into a block smaller than the segment, and its stack
 * pointer may lie past that block, so nothing outside the image is used
 * until DOS has set the block to exactly what the program needs (image,
 * .bss and the stack above it, com.ld's __paragraphs).  Until then the
 * stack is the top of the PSP, its FCBs and default transfer area: only
 * the end of a command tail far longer than these programs take lies
 * there.  The rest of the block goes back to DOS for the children.  When
 * the block cannot hold the program, one line says so and the program
 * ends with exit code 1, memory untouched. */
        .code16gcc
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        movl $0x100, %esp
        movw $0x4a00, %ax
        movw $__paragraphs, %bx
        int $0x21
        jc no_memory
        movl $__stack_top, %esp
        movl $__bss_start, %edi
        movl $__bss_end, %ecx
        subl %edi, %ecx
        xorl %eax, %eax
        rep stosb
#ifdef STACK_PROBE
        movl $__bss_end, %edi
        movl $__stack_top - 16, %ecx
        subl %edi, %ecx
        movb $STACK_PROBE, %al
        rep stosb
#endif
        calll dos_start
        movw $0x4c01, %ax
        int $0x21

no_memory:
        movw $__need_kib, %ax
        aam
        addw $0x3030, %ax
        xchgb %al, %ah
        movw %ax, need_digits
        movw $0x4000, %ax
        movw $2, %bx
        movw $need_end - need_text, %cx
        movw $need_text, %dx
        int $0x21
        movw $0x4c01, %ax
        int $0x21
need_text:
        .ascii "Not enough free memory: this program needs "
need_digits:
        .ascii "00 KiB.\r\n"
need_end:

        .section .note.GNU-stack, "", @progbits
