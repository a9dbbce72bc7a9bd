/* <stdint.h> for the kit's 16-bit int build (-mshort) with Debian's m68k-linux-gnu-gcc, whose
 * own types are wrong there: its target fixes __UINT32_TYPE__ and __INT32_TYPE__ to int, so that
 * both its <stdint.h> and glibc's make uint32_t 16 bits wide. The build puts this directory
 * before GCC's own and no C library's (-nostdinc). The kit uses the exact-width types and uintptr_t
 * only. */
#ifndef QUORVEL_CALC_TOOLS_INT16_STDINT_H_
#define QUORVEL_CALC_TOOLS_INT16_STDINT_H_

typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef long int32_t;
typedef unsigned long uint32_t;
typedef unsigned long uintptr_t; /* pointers are 32 bits */

#define INT16_MAX 0x7FFF
#define UINT16_MAX 0xFFFFu
#define UINT32_MAX 0xFFFFFFFFul

/* The build is what it says (C99 has no static assertion: an array of -1 bytes is an error). */
typedef char qv_int16_is_16_bits[sizeof(int) == 2 ? 1 : -1];
typedef char qv_int16_exact_widths[sizeof(int8_t) == 1 && sizeof(int16_t) == 2 &&
                                           sizeof(int32_t) == 4 && (uint32_t)-1 == UINT32_MAX &&
                                           sizeof(uintptr_t) == sizeof(void*)
                                       ? 1
                                       : -1];

#endif /* QUORVEL_CALC_TOOLS_INT16_STDINT_H_ */
