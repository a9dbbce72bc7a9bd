// Silences one warning of GCC around a statement where the warning is known to be wrong.
// GCC 12 at -O2 and above warns inside libstdc++'s inlined copies about accesses that cannot
// happen: -Wrestrict when a std::string is assigned a one-character literal (GCC bug 105329) or
// built with operator+ from a literal, and -Warray-bounds (then -Wstringop-overread) when a
// std::vector that began as a short initializer list grows by a range insert or a resize. Each
// use names the warning; other compilers see nothing.
#ifndef QUORVEL_TESTS_FALSE_POSITIVE_H_
#define QUORVEL_TESTS_FALSE_POSITIVE_H_

#if defined(__GNUC__) && !defined(__clang__)
#define QUORVEL_PRAGMA(text) _Pragma(#text)
/// Starts a region where `warning` (a string such as "-Wrestrict") is not reported.
#define QUORVEL_GCC_FALSE_POSITIVE(warning) \
  QUORVEL_PRAGMA(GCC diagnostic push) QUORVEL_PRAGMA(GCC diagnostic ignored warning)
/// Ends the region.
#define QUORVEL_GCC_FALSE_POSITIVE_END QUORVEL_PRAGMA(GCC diagnostic pop)
#else
#define QUORVEL_GCC_FALSE_POSITIVE(warning)
#define QUORVEL_GCC_FALSE_POSITIVE_END
#endif

#endif  // QUORVEL_TESTS_FALSE_POSITIVE_H_
