// For the tests only, loaded with LD_PRELOAD: a file system without unnamed files. Every open
// with O_TMPFILE fails as it does on a file system that has none (EOPNOTSUPP), so that a real
// program takes the way it takes there, on a real folder.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);

static int Refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

static mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

#define INTERPOSE_OPEN(name)                               \
  int name(const char* path, int flags, ...) {             \
    va_list args;                                          \
    va_start(args, flags);                                 \
    const mode_t mode = ModeOf(flags, args);               \
    va_end(args);                                          \
    if (Refused(flags)) return -1;                         \
    static OpenFunction next;                              \
    if (!next) *(void**)(&next) = dlsym(RTLD_NEXT, #name); \
    return next(path, flags, mode);                        \
  }

#define INTERPOSE_OPENAT(name)                             \
  int name(int dir, const char* path, int flags, ...) {    \
    va_list args;                                          \
    va_start(args, flags);                                 \
    const mode_t mode = ModeOf(flags, args);               \
    va_end(args);                                          \
    if (Refused(flags)) return -1;                         \
    static OpenAtFunction next;                            \
    if (!next) *(void**)(&next) = dlsym(RTLD_NEXT, #name); \
    return next(dir, path, flags, mode);                   \
  }

INTERPOSE_OPEN(open)
INTERPOSE_OPEN(open64)
INTERPOSE_OPENAT(openat)
INTERPOSE_OPENAT(openat64)
