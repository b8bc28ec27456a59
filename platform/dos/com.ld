/* A flat .COM: code, data, .bss (with the heap) and the stack in one
 * segment that starts with the 256-byte PSP.  The program keeps
 * __paragraphs of memory, up to the top of its stack.  STACK_SIZE is the
 * deepest stack of the whole dialogue (LWSTACK.COM under make test-dos:
 * 1218 bytes under DOSBox, whose DOS and BIOS take nothing from it) with
 * a margin, at least 1 KiB, for the interrupt handlers and the DOS of a
 * real machine.  The image, which is the file, is held to 24 KiB, a few
 * KiB above LWSETUP.COM, so that a program that grows stops at the link.
 * Linked as ELF and copied out flat (see the Makefile). */
STACK_SIZE = 0xC00;
ENTRY(_start)
SECTIONS {
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array*) *(.ctors*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __stack_top = __bss_end + STACK_SIZE;
    __paragraphs = __stack_top / 16;
    __need_kib = (__stack_top + 1023) / 1024;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run on this target")
    ASSERT(__image_end <= 0x6100, "program image over 24 KiB")
    ASSERT(__stack_top <= 0xFFF0, "no room left for the stack")
    ASSERT(__stack_top % 16 == 0, "the stack top is not on a paragraph")
}
