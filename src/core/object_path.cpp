// Resolution of relative object paths. The combined path is bounded: a
// script text can be far longer than the 255 bytes a path may take, and
// such a path is refused rather than cut.
#include "core/object_path.h"

#include <cstring>

#include "core/error_report.h"

// LeadByteTable lives with the other Shift-JIS helpers (core/sjis.cpp).

static inline size_t CharLen(const char* p) {
  return (LeadByteTable[static_cast<unsigned char>(*p)] && p[1] != '\0') ? 2 : 1;
}

static bool HasSpecialChar(const char* s) {
  for (const char* p = s; *p;) {
    size_t n = CharLen(p);
    if (n == 1 && (*p == '.' || *p == ':' || *p == '/')) return true;
    p += n;
  }
  return false;
}

int ResolveObjectPath(char* out, const char* relativePath, const char* basePath, int blankAllowed) {
  size_t baseLen = strlen(basePath);
  size_t relLen = strlen(relativePath);
  if (!HasSpecialChar(relativePath)) {
    size_t total = baseLen == 0 ? relLen : baseLen + 1 + relLen;
    if (total > static_cast<size_t>(kObjectPathMax)) return -2;
    if (baseLen == 0) {
      memcpy(out, relativePath, relLen + 1);
    } else {
      memcpy(out, basePath, baseLen);
      out[baseLen] = '/';
      memcpy(out + baseLen + 1, relativePath, relLen + 1);
    }
    return 0;
  }

  char w[kObjectPathMax + 1];
  size_t wl = 0;
  if (relativePath[0] == ':') {
    const char* rest = relativePath + (relativePath[1] == '/' ? 2 : 1);
    wl = strlen(rest);
    if (wl > static_cast<size_t>(kObjectPathMax)) return -2;
    memcpy(w, rest, wl + 1);
  } else {
    const char* rest = relativePath[0] == '/' ? relativePath + 1 : relativePath;
    size_t restLen = strlen(rest);
    wl = baseLen + (baseLen ? 1 : 0) + restLen;
    if (wl > static_cast<size_t>(kObjectPathMax)) return -2;
    memcpy(w, basePath, baseLen);
    size_t o = baseLen;
    if (baseLen) w[o++] = '/';
    memcpy(w + o, rest, restLen + 1);
  }
  if (wl == 0) {
    out[0] = '\0';
    return 0;
  }

  // Where each appended component's text ends in the output, so that '..'
  // can cut back without walking Shift-JIS text backwards.
  size_t textEnd[kObjectPathMax + 1];
  int depth = 0;
  size_t o = 0;
  bool endsWithSeparator = false;
  size_t i = 0;
  while (w[i]) {
    while (w[i] == '/') {
      out[o++] = '/';
      ++i;
      endsWithSeparator = true;
    }
    if (!w[i]) break;
    size_t start = i;
    while (w[i] && w[i] != '/') {
      size_t n = CharLen(w + i);
      if (n == 1 && w[i] == ' ' && !blankAllowed) {
        ReportErrorF(100242, 1, w);
        out[0] = '\0';
        return -1;
      }
      i += n;
    }
    size_t textLen = i - start;
    bool slash = w[i] == '/';
    if (slash) ++i;
    if (slash && textLen == 2 && w[start] == '.' && w[start + 1] == '.') {
      if (depth <= 1) {
        depth = 0;
        o = 0;
        endsWithSeparator = false;
      } else {
        --depth;
        o = textEnd[depth - 1];
        out[o++] = '/';
        endsWithSeparator = true;
      }
      continue;
    }
    if (slash && textLen == 1 && w[start] == '.') continue;
    memcpy(out + o, w + start, textLen);
    o += textLen;
    textEnd[depth++] = o;
    endsWithSeparator = false;
    if (slash) {
      out[o++] = '/';
      endsWithSeparator = true;
    }
  }
  int result = 0;
  if (o > 0 && endsWithSeparator) {
    --o;
    result = 1;
  }
  out[o] = '\0';
  return result;
}
