// For the tests only, loaded with LD_PRELOAD: a file system whose rename takes no flags, as
// several network file systems: renameat2 with RENAME_NOREPLACE or RENAME_EXCHANGE fails with
// EINVAL. With QUORVEL_NO_HARD_LINKS set in the environment it has no hard links either, as FAT:
// link and linkat fail with EPERM. A real program then takes the ways it takes there, on a real
// folder.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return renameat(from_dir, from, to_dir, to);
}

static int NoHardLinks(void) {
  if (getenv("QUORVEL_NO_HARD_LINKS") == NULL) return 0;
  errno = EPERM;
  return 1;
}

int link(const char* from, const char* to) {
  if (NoHardLinks()) return -1;
  static int (*next)(const char*, const char*);
  if (!next) *(void**)(&next) = dlsym(RTLD_NEXT, "link");
  return next(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (NoHardLinks()) return -1;
  static int (*next)(int, const char*, int, const char*, int);
  if (!next) *(void**)(&next) = dlsym(RTLD_NEXT, "linkat");
  return next(from_dir, from, to_dir, to, flags);
}
