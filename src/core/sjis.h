// Shift-JIS helpers shared by every text loop: the lead-byte table, bounded
// formatting cut at a character boundary, lower-casing of ASCII letters.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// 1 for a byte that opens a two-byte character (0x81-0x9F, 0xA1-0xC6,
// 0xC9-0xFC), 0 otherwise. Every walk over names, paths and texts steps by
// this one table.
extern const uint8_t LeadByteTable[256];

inline bool IsSjisLead(unsigned char c) { return LeadByteTable[c] != 0; }

// Length of the longest prefix of s[0..len) that ends on a character boundary.
size_t SjisBoundary(const char* s, size_t len);
// vsnprintf into buf[size]; a text that does not fit is cut at the last whole
// Shift-JIS character. Returns the length written.
size_t FormatSjisV(char* buf, size_t size, const char* fmt, va_list ap);
size_t FormatSjis(char* buf, size_t size, const char* fmt, ...);
// Copies src into buf[size] as it stands (no conversions), cut the same way.
size_t CopySjis(char* buf, size_t size, const char* src);
// Lower-cases ASCII letters in place, leaving the second byte of a
// double-byte character alone.
void ToLowerSjis(char* s);
// Its twin for 'a'..'z'.
void UpperCaseSjis(char* s);

// One bounded character step at s[i] of a text of len bytes: 2 for a lead
// byte whose partner lies inside the text, else 1, so that a text ending in
// a lead byte never steps over its terminator or its buffer's end.
inline size_t SjisStep(const unsigned char* s, size_t i, size_t len) {
  return (IsSjisLead(s[i]) && i + 1 < len) ? 2 : 1;
}
