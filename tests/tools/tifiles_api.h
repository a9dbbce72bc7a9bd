// The calculator file library's C headers, made fit for C++: one declaration in them uses the C
// keyword `restrict`, which C++ spells __restrict.
#ifndef QUORVEL_TESTS_TOOLS_TIFILES_API_H_
#define QUORVEL_TESTS_TOOLS_TIFILES_API_H_

#define restrict __restrict
#include <ticonv.h>
#include <tifiles.h>
#include <types92.h>
#undef restrict

#endif  // QUORVEL_TESTS_TOOLS_TIFILES_API_H_
