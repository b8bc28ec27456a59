/*
 * Declares the heap calls malloc and free with C linkage.
 */
#ifndef LW_DOS_STDLIB_H
#define LW_DOS_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *malloc(size_t size);
void free(void *p);

#ifdef __cplusplus
}
#endif

#endif
