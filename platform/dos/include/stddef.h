/*
 * Gives the DOS target its size and pointer-difference types, NULL and offsetof.
 */
#ifndef LW_DOS_STDDEF_H
#define LW_DOS_STDDEF_H

typedef unsigned int size_t;
typedef int ptrdiff_t;

#ifdef __cplusplus
#define NULL 0
#else
#define NULL ((void *)0)
#endif

#define offsetof(type, member) __builtin_offsetof(type, member)

#endif
