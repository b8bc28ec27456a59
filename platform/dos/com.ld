/* A flat .COM: code, data, .bss, heap and stack in one 64 KiB segment
 * that starts with the 256-byte PSP. */
OUTPUT_FORMAT(binary)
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
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run on this target")
    ASSERT(__image_end <= 0xC100, "program image over 48 KiB")
    ASSERT(__bss_end <= 0xE000, "no room left for the stack")
}
