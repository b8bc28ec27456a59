/* Interrupt calls through a register block, and EXEC. */
        .code16gcc
        .text

/* void int_NN(Regs *r): ax bx cx dx si di ds es flags segs at 0..18. */
.macro INTCALL name, num
        .globl \name
\name:
        pushl %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl 20(%esp), %ebp
        pushw %ds
        pushl %ebp
        movw %ds, %ax
        testw $2, 18(%ebp)
        jz 1f
        movw 14(%ebp), %ax
1:      movw %ax, %es
        movw 2(%ebp), %bx
        movw 4(%ebp), %cx
        movw 6(%ebp), %dx
        movw 8(%ebp), %si
        movw 10(%ebp), %di
        testw $1, 18(%ebp)
        jz 2f
        pushw 12(%ebp)
        movw 0(%ebp), %ax
        popw %ds
        jmp 3f
2:      movw 0(%ebp), %ax
3:      int $\num
        popl %ebp
        popw %ds
        movw %ax, 0(%ebp)
        movw %bx, 2(%ebp)
        movw %cx, 4(%ebp)
        movw %dx, 6(%ebp)
        movw %si, 8(%ebp)
        movw %di, 10(%ebp)
        movw %es, 14(%ebp)
        pushfw
        popw 16(%ebp)
        pushw %ds
        popw %es
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        ret
.endm

        INTCALL int_10, 0x10
        INTCALL int_15, 0x15
        INTCALL int_21, 0x21
        INTCALL int_2f, 0x2f

        .globl own_segment
own_segment:
        xorl %eax, %eax
        movw %cs, %ax
        ret

/* int dos_exec(const char *path, void *param_block) */
        .globl dos_exec
dos_exec:
        pushl %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl 20(%esp), %edx
        movl 24(%esp), %ebx
        movl %esp, %cs:exec_saved_esp
        movw $0x4b00, %ax
        int $0x21
        cli
        movw %cs, %bp
        movw %bp, %ss
        movl %cs:exec_saved_esp, %esp
        sti
        movw %bp, %ds
        movw %bp, %es
        cld
        movzwl %ax, %eax
        jnc 1f
        movl $-1, %eax
1:      popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        ret

        .data
exec_saved_esp: .long 0

        .section .note.GNU-stack, "", @progbits
