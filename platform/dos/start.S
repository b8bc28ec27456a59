/* Entry of the .COM: CS = DS = ES = SS = the PSP, SP near the top of the
 * segment.  Clears .bss, keeps 64 KiB and gives the rest back to DOS so
 * that children can be loaded, then runs dos_start. */
        .code16gcc
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        movzwl %sp, %esp
        movl $__bss_start, %edi
        movl $__bss_end, %ecx
        subl %edi, %ecx
        xorl %eax, %eax
        rep stosb
        movw $0x4a00, %ax
        movw $0x1000, %bx
        int $0x21
        calll dos_start
        movw $0x4c01, %ax
        int $0x21
