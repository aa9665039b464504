#include "core/error_report_text.h"
#include "core/sjis.h"
#include <cstdio>
#include <cstring>

namespace {

// Widths and precisions beyond the report buffer only cost time.
constexpr int kFieldMax = 1023;

enum Length : uint8_t { kLenDefault, kLenChar, kLenShort, kLenLong64 };

struct Conversion {
  size_t length;  // bytes of the conversion in the text, '%' included
  char flags[8];
  int width;      // -1: none
  int precision;  // -1: none
  Length size;
  char conv;      // 0: not a conversion we ever carry out
  bool takesArgument;  // printf would read an argument for it
};

// Reads the conversion at text[0] == '%'. A conversion we do not carry out
// still reports how far it reaches, so that it is copied whole.
Conversion Parse(const char* text) {
  Conversion c{};
  c.width = c.precision = -1;
  const char* p = text + 1;
  int nflags = 0;
  while (*p && std::strchr("-+ #0", *p)) {
    if (nflags < 7) c.flags[nflags++] = *p;
    ++p;
  }
  bool ok = true;
  auto number = [&](int* out) {
    long v = 0;
    while (*p >= '0' && *p <= '9') {
      if (v <= kFieldMax) v = v * 10 + (*p - '0');
      ++p;
    }
    if (v > kFieldMax) ok = false;
    *out = (int)v;
  };
  if (*p == '*') {
    ok = false;
    ++p;
  } else if (*p >= '0' && *p <= '9') {
    number(&c.width);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ok = false;
      ++p;
    } else {
      number(&c.precision);
    }
  }
  bool lengthGiven = true;
  if (p[0] == 'h' && p[1] == 'h') {
    c.size = kLenChar;
    p += 2;
  } else if (p[0] == 'h') {
    c.size = kLenShort;
    ++p;
  } else if (p[0] == 'l' && p[1] == 'l') {
    c.size = kLenLong64;
    p += 2;
  } else if (p[0] == 'l') {
    c.size = kLenDefault;  // long is 32 bits on the target
    ++p;
  } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
    c.size = kLenLong64;
    p += 3;
  } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
    c.size = kLenDefault;
    p += 3;
  } else if (*p && std::strchr("Ljzqt", *p)) {
    ok = false;
    ++p;
  } else {
    lengthGiven = false;
  }
  char conv = *p;
  if (!conv) {
    c.length = (size_t)(p - text);
    return c;
  }
  c.length = (size_t)(p - text) + 1;
  c.takesArgument = conv != '%';
  if (ok && std::strchr("diuxXoc", conv)) c.conv = conv;
  if (ok && conv == 's' && !lengthGiven) c.conv = conv;
  if (conv == 'c' && lengthGiven) c.conv = 0;  // %lc is a wide character
  return c;
}

// The argument's bits seen as the conversion's type, widened for "ll".
long long IntegerFor(const Conversion& c, uint64_t bits) {
  bool isSigned = c.conv == 'd' || c.conv == 'i';
  switch (c.size) {
    case kLenChar: return isSigned ? (long long)(signed char)bits : (long long)(unsigned char)bits;
    case kLenShort: return isSigned ? (long long)(short)bits : (long long)(unsigned short)bits;
    case kLenLong64: return (long long)bits;
    default: return isSigned ? (long long)(int32_t)bits : (long long)(uint32_t)bits;
  }
}

struct Output {
  char* buf;
  size_t size;
  size_t len;
  bool full;
  void Put(const char* s, size_t n) {
    if (full) return;
    size_t room = size - 1 - len;
    if (n > room) {
      n = room;
      full = true;
    }
    std::memcpy(buf + len, s, n);
    len += n;
  }
};

}  // namespace

size_t FormatReportText(char* out, size_t size, const char* text, const ReportArg* args, int count) {
  if (!out || size == 0) return 0;
  // Built in a scratch buffer one character longer than the result, so that
  // the cut can back off to a whole character.
  char scratch[4096];
  Output o{scratch, size + 1 < sizeof scratch ? size + 1 : sizeof scratch, 0, false};
  const char* p = text ? text : "";
  int next = 0;
  while (*p && !o.full) {
    const char* pct = std::strchr(p, '%');
    if (!pct) {
      o.Put(p, std::strlen(p));
      break;
    }
    o.Put(p, (size_t)(pct - p));
    if (pct[1] == '%') {
      o.Put("%", 1);
      p = pct + 2;
      continue;
    }
    Conversion c = Parse(pct);
    p = pct + c.length;
    // Every conversion printf would take an argument for takes its place,
    // so that later ones stay paired with the arguments the report passes.
    const ReportArg* arg = next < count ? &args[next] : nullptr;
    if (c.takesArgument) ++next;
    bool integer = c.conv && c.conv != 's';
    if (!arg || !c.conv || arg->kind != (integer ? kReportArgInteger : kReportArgText)) {
      o.Put(pct, c.length);
      continue;
    }
    char shape[32];
    int n = 0;
    shape[n++] = '%';
    for (const char* f = c.flags; *f; ++f) shape[n++] = *f;
    if (c.width >= 0) n += std::snprintf(shape + n, sizeof shape - n, "%d", c.width);
    if (c.precision >= 0) n += std::snprintf(shape + n, sizeof shape - n, ".%d", c.precision);
    char piece[2 * kFieldMax + 32];
    int w;
    if (c.conv == 's') {
      shape[n++] = 's';
      shape[n] = 0;
      w = std::snprintf(piece, sizeof piece, shape, arg->text ? arg->text : "(null)");
    } else if (c.conv == 'c') {
      shape[n++] = 'c';
      shape[n] = 0;
      w = std::snprintf(piece, sizeof piece, shape, (int)(unsigned char)arg->bits);
    } else {
      shape[n++] = 'l';
      shape[n++] = 'l';
      shape[n++] = c.conv;
      shape[n] = 0;
      w = std::snprintf(piece, sizeof piece, shape, IntegerFor(c, arg->bits));
    }
    if (w < 0) continue;
    if (c.conv == 's' && (size_t)w >= sizeof piece) {
      // A long text argument goes over whole, not through the piece buffer.
      int pad = c.width > 0 ? c.width : 0;
      size_t tlen = arg->text ? std::strlen(arg->text) : 6;
      if (c.precision >= 0 && tlen > (size_t)c.precision) tlen = (size_t)c.precision;
      const char* t = arg->text ? arg->text : "(null)";
      bool left = std::strchr(c.flags, '-') != nullptr;
      for (int i = (int)tlen; !left && i < pad && !o.full; ++i) o.Put(" ", 1);
      o.Put(t, tlen);
      for (int i = (int)tlen; left && i < pad && !o.full; ++i) o.Put(" ", 1);
      continue;
    }
    o.Put(piece, (size_t)w < sizeof piece ? (size_t)w : sizeof piece - 1);
  }
  scratch[o.len] = 0;
  size_t len = o.len;
  if (len >= size) len = SjisBoundary(scratch, size - 1);
  std::memcpy(out, scratch, len);
  out[len] = 0;
  return len;
}
