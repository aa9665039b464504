// Code page 932 conversions of the C runtime as our own tables, so that they
// give the same answers on every platform (and under runtimes whose tables
// differ): single-byte to full-width (_mbbtombc), double-byte to single-byte
// (_mbctombb), upper and lower case of a whole text (_mbsupr, _mbslwr), and
// the bounded character step every Shift-JIS walk uses.
#pragma once
#include <cstddef>
#include <cstdint>

// Index of the character after the one at i in s[0..len): a lead byte takes
// its second byte with it unless that would pass len or the terminator.
inline size_t SjisNext(const char* s, size_t i, size_t len);

// The code page's own lead bytes (0x81-0x9F, 0xE0-0xFC); half-width katakana
// are single bytes here, unlike LeadByteTable.
inline bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// 0x20-0x7E to their full-width double-byte codes; any other value unchanged.
uint32_t MbbToMbc(uint32_t c);
// Full-width ASCII forms, hiragana and katakana (voiced ones to their plain
// letter) to single bytes; any other value unchanged.
uint32_t MbcToMbb(uint32_t c);
// In place, with the code page's lead-byte rule: ASCII letters and the
// double-byte letters that have a case (full-width Latin, Greek, Cyrillic,
// Roman numerals). A lead byte just before the terminator ends the walk.
void MbsUpr(char* s);
void MbsLwr(char* s);

// To full width into out (room for 2 * len + 1 bytes); returns the length.
// Characters whose first byte LeadByteTable marks are copied whole.
size_t ToFullWidthSjis(const char* s, size_t len, char* out);
// To half width into out (room for len + 1 bytes); returns the length.
size_t ToHalfWidthSjis(const char* s, size_t len, char* out);

#include "core/sjis.h"
inline size_t SjisNext(const char* s, size_t i, size_t len) {
  if (i >= len) return len;
  if (IsSjisLead((unsigned char)s[i]) && i + 1 < len && s[i + 1] != 0) return i + 2;
  return i + 1;
}
