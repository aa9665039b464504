// Report texts as data: the text of an error code may come from the game's
// compiled error table, so it is never handed to printf as a format. Each
// call site's arguments travel as typed records, and a conversion in the text
// is honoured only when it matches, in kind and position, the argument the
// report passes; '%n', '*' widths, unknown conversions and conversions with
// no or the wrong kind of argument are copied as they stand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

enum ReportArgKind : uint8_t {
  kReportArgInteger = 1,  // matched by d i u x X o c (with h hh l ll I32 I64)
  kReportArgText = 2,     // matched by s (no length modifier)
};

struct ReportArg {
  uint8_t kind;
  uint64_t bits;     // integers, sign-extended to 64 bits when signed
  const char* text;  // texts; null is shown as "(null)"
};

inline ReportArg MakeReportArg(const char* text) { return ReportArg{kReportArgText, 0, text}; }
template <typename T>
  requires std::is_integral_v<T>
inline ReportArg MakeReportArg(T value) {
  return ReportArg{kReportArgInteger, static_cast<uint64_t>(static_cast<std::conditional_t<
                                          std::is_signed_v<T>, int64_t, uint64_t>>(value)),
                   nullptr};
}

// Writes text with its matching conversions filled from args into
// out[size], cut at the last whole Shift-JIS character; returns the length.
size_t FormatReportText(char* out, size_t size, const char* text, const ReportArg* args, int count);
