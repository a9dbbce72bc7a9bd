/* The few Linux system calls of the kit's test programs on the 68000 (calc_decode.c,
 * viewer_demo.c), which are built without a C library: trap #0 with the call's number in d0 and
 * its arguments in d1 to d3. */
#ifndef QUORVEL_CALC_M68K_SYSCALLS_H_
#define QUORVEL_CALC_M68K_SYSCALLS_H_

static long sys(long n, long a, long b, long c) {
  register long d0 __asm__("d0") = n;
  register long d1 __asm__("d1") = a;
  register long d2 __asm__("d2") = b;
  register long d3 __asm__("d3") = c;
  __asm__ volatile("trap #0" : "+d"(d0) : "d"(d1), "d"(d2), "d"(d3) : "memory");
  return d0;
}

enum { kExit = 1, kRead = 3, kWrite = 4, kOpen = 5, kClose = 6, kBrk = 45 };

#endif /* QUORVEL_CALC_M68K_SYSCALLS_H_ */
