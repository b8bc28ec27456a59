/* The resident packet driver the stand-ins leave behind, byte by byte: one
 * layout for the DOS stand-ins, their host twins and the host stand-ins,
 * which write it, and for the terminators, which read it.  Plain C, since
 * the DOS build includes it too.
 *
 *   +0   EB 13 90      jmp short to the code, then nop: the entry the
 *                      vector points at
 *   +3   "PKT DRVR" 0  the signature every packet driver carries here
 *   +12  word, word    the vector found before (offset, segment), for the
 *                      terminator to put back
 *   +16  "LWPD"        says the block was written by a stand-in
 *   +20  byte          the interrupt the block serves
 *   +21  B6 0B F9 CA 02 00   mov dh,11; stc; retf 2: every call answers
 *                            BAD_COMMAND, since the connection test only
 *                            needs the driver found and unloaded
 */
#ifndef LW_DEMO_PACKET_LAYOUT_H
#define LW_DEMO_PACKET_LAYOUT_H

#define PKT_FIRST_INT 0x60
#define PKT_LAST_INT 0x7F

#define PKT_SIGNATURE "PKT DRVR"
#define PKT_SIGNATURE_AT 3
#define PKT_OLD_VECTOR_AT 12
#define PKT_TAG "LWPD"
#define PKT_TAG_AT 16
#define PKT_NUMBER_AT 20
#define PKT_CODE_AT 21
#define PKT_CODE 0xB6, 0x0B, 0xF9, 0xCA, 0x02, 0x00
#define PKT_CODE_SIZE 6
#define PKT_HANDLER_SIZE (PKT_CODE_AT + PKT_CODE_SIZE)

/* The entry's first three bytes: jmp short over the data to the code, nop. */
#define PKT_JUMP 0xEB, (PKT_CODE_AT - 2), 0x90

#endif
