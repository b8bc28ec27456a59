/* What the DOS stand-ins share: the resident packet driver's layout. */
#ifndef LW_DEMO_DOS_PACKET_H
#define LW_DEMO_DOS_PACKET_H

#include <stdint.h>

/* The handler starts with a short jump and a NOP; the signature follows
 * at entry + 3, then its NUL, then the vector it replaced (offset,
 * segment), for the terminator to put back. */
#define PKT_SIGNATURE "PKT DRVR"
#define PKT_SIGNATURE_AT 3
#define PKT_OLD_VECTOR_AT 12

#define PKT_FIRST_INT 0x60
#define PKT_LAST_INT 0x7F

#endif
