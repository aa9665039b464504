// Shift-JIS helpers shared by every text loop: lead-byte test, bounded
// formatting cut at a character boundary, lower-casing of ASCII letters.
#pragma once
#include <cstdarg>
#include <cstddef>

inline bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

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
