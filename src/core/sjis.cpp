#include "core/sjis.h"
#include <cstdio>
#include <cstring>

size_t SjisBoundary(const char* s, size_t len) {
  size_t i = 0, last = 0;
  while (i < len) {
    size_t step = IsSjisLead((unsigned char)s[i]) ? 2 : 1;
    if (i + step > len) break;
    i += step;
    last = i;
  }
  return last;
}

size_t FormatSjisV(char* buf, size_t size, const char* fmt, va_list ap) {
  if (!buf || size == 0) return 0;
  int n = std::vsnprintf(buf, size, fmt ? fmt : "", ap);
  if (n < 0) { buf[0] = 0; return 0; }
  size_t len = (size_t)n;
  if (len >= size) {
    len = SjisBoundary(buf, size - 1);
    buf[len] = 0;
  }
  return len;
}

size_t FormatSjis(char* buf, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  size_t n = FormatSjisV(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

size_t CopySjis(char* buf, size_t size, const char* src) {
  if (!buf || size == 0) return 0;
  size_t len = src ? std::strlen(src) : 0;
  if (len >= size) len = SjisBoundary(src, size - 1);
  if (len) std::memcpy(buf, src, len);
  buf[len] = 0;
  return len;
}

void ToLowerSjis(char* s) {
  for (unsigned char* p = (unsigned char*)s; *p; ++p) {
    if (IsSjisLead(*p)) {
      if (!p[1]) break;
      ++p;
    } else if (*p >= 'A' && *p <= 'Z') {
      *p = (unsigned char)(*p + 32);
    }
  }
}
