/*
 * Cuts, copies and changes the case of Shift-JIS text without splitting a two-byte character; the
 * lead-byte table decides each step. FormatSjis goes through FormatSjisV, which, like CopySjis,
 * shortens an overlong text with SjisBoundary and then terminates it.
 */
#include "core/sjis.h"
#include <cstdio>
#include <cstring>

namespace {
struct LeadTable {
  uint8_t v[256];
  constexpr LeadTable() : v() {
    for (int c = 0; c < 256; ++c)
      v[c] = ((c >= 0x81 && c <= 0x9F) || (c >= 0xA1 && c <= 0xC6) || (c >= 0xC9 && c <= 0xFC)) ? 1 : 0;
  }
};
constexpr LeadTable kLead;
}  // namespace

// Built from constant expressions, so it is ready before the constructor of any static object
// runs.
const uint8_t LeadByteTable[256] = {
#define R(i) kLead.v[i], kLead.v[i + 1], kLead.v[i + 2], kLead.v[i + 3], kLead.v[i + 4], kLead.v[i + 5], \
             kLead.v[i + 6], kLead.v[i + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248),
#undef R
};

size_t SjisBoundary(const char* s, size_t len) {
  size_t i = 0, last = 0;
  while (i < len) {
    size_t step = IsSjisLead((unsigned char)s[i]) ? 2 : 1;
    // A lead byte without its partner is left out: 0x82 0xA0 0x82 with len 3 gives 2.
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
  // vsnprintf returns the length the whole text needs, so len >= size means it was cut, perhaps
  // inside a character.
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
      // A second byte can have the value of an ASCII letter, so it is skipped. A lead byte right
      // before the terminator ends the walk, or the two increments would pass the end.
      if (!p[1]) break;
      ++p;
    } else if (*p >= 'A' && *p <= 'Z') {
      *p = (unsigned char)(*p + 32);
    }
  }
}

void UpperCaseSjis(char* s) {
  for (unsigned char* p = (unsigned char*)s; *p; ++p) {
    if (IsSjisLead(*p)) {
      if (!p[1]) break;
      ++p;
    } else if (*p >= 'a' && *p <= 'z') {
      *p = (unsigned char)(*p - 32);
    }
  }
}
