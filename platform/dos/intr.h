/* Software interrupts, I/O ports and far memory on the real-mode target. */
#ifndef LW_DOS_INTR_H
#define LW_DOS_INTR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers handed to and taken back from an interrupt.  ds and es are
 * loaded only when `segs` says so (REGS_DS, REGS_ES); otherwise both are
 * the program's own segment.  es is always read back. */
typedef struct Regs {
    uint16_t ax, bx, cx, dx, si, di, ds, es, flags, segs;
} Regs;

#define REGS_DS 1
#define REGS_ES 2

#define FLAG_CARRY 0x0001
#define FLAG_ZERO 0x0040

/* The assembly takes its arguments on the stack, whatever convention the
 * compiler's flags give the C code. */
#define ON_STACK __attribute__((regparm(0)))

ON_STACK void int_10(Regs *r);
ON_STACK void int_15(Regs *r);
ON_STACK void int_21(Regs *r);
ON_STACK void int_2f(Regs *r);

/* EXEC's parameter block: the child's environment segment, its command
 * tail and two FCBs, each as offset and segment. */
typedef struct ExecBlock {
    uint16_t env_seg;
    uint16_t tail_off, tail_seg;
    uint16_t fcb1_off, fcb1_seg;
    uint16_t fcb2_off, fcb2_seg;
} __attribute__((packed)) ExecBlock;

/* EXEC (INT 21h 4B00h) with DS:DX = path and ES:BX = parameter block, the
 * stack kept across it.  Returns AX, or -1 with the carry set. */
ON_STACK int dos_exec(const char *path, ExecBlock *param_block);

/* The program's own segment (CS = DS = ES = SS). */
uint16_t own_segment(void);

static inline uint8_t port_in(uint16_t port) {
    uint8_t v;
    __asm__ volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

static inline void port_out(uint16_t port, uint8_t v) { __asm__ volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }

/* Far memory through FS, which the compiler never uses. */
static inline uint8_t far_read8(uint16_t seg, uint16_t off) {
    uint8_t v;
    __asm__ volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
    return v;
}

static inline uint16_t far_read16(uint16_t seg, uint16_t off) {
    uint16_t v;
    __asm__ volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
    return v;
}

static inline void far_write8(uint16_t seg, uint16_t off, uint8_t v) {
    __asm__ volatile("movw %w0, %%fs\n\tmovb %1, %%fs:(%2)" : : "r"(seg), "q"(v), "r"((uint32_t)off) : "memory");
}

static inline void far_write16(uint16_t seg, uint16_t off, uint16_t v) {
    __asm__ volatile("movw %w0, %%fs\n\tmovw %1, %%fs:(%2)" : : "r"(seg), "r"(v), "r"((uint32_t)off) : "memory");
}

/* Segment of a paragraph-aligned object in the program's segment. */
static inline uint16_t segment_of(const void *p) { return (uint16_t)(own_segment() + ((uint32_t)p >> 4)); }

#ifdef __cplusplus
}
#endif

#endif
