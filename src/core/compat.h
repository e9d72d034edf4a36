// Small portability helpers shared by every module.
#ifndef DADERI_CORE_COMPAT_H
#define DADERI_CORE_COMPAT_H

#include <cstddef>
#include <cstring>

// printf-style checking; MinGW's stdio needs the gnu_printf archetype.
#if defined(__MINGW32__)
#define DADERI_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define DADERI_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define DADERI_PRINTF(fmt, args)
#endif

// Copies at most size - 1 bytes of source and always terminates the target.
inline void CopyText(char* target, size_t size, const char* source) {
  if (target == nullptr || size == 0) return;
  size_t n = source ? strnlen(source, size - 1) : 0;
  if (n) memcpy(target, source, n);
  target[n] = '\0';
}

// The C locale's white space (space, \t, \n, \v, \f, \r), as isspace and
// atol see it there, whatever locale the process has set.
inline bool IsCSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

#endif
