/*
 * Converts code page 932 text to UTF-8 with iconv, in pieces of up to 256 bytes.
 */
#include "test_support.h"
#include <iconv.h>

std::string SjisToUtf8(const std::string& sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == (iconv_t)-1) return sjis;
  std::string out;
  char* in = const_cast<char*>(sjis.data());
  size_t inLeft = sjis.size();
  char buf[256];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, (size_t)(o - buf));
    // Plenty of output room means bad input, not a full buffer: one byte becomes '?'.
    if (r == (size_t)-1 && inLeft > 0 && oLeft > 8) {
      out += '?';
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}
