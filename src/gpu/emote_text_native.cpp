// Shift-JIS to UTF-8 with the C library's converter (code page 932 under its
// own name), so that the E-mote command's texts convert in native runs too.
#include <iconv.h>
#include <cstdlib>
#include "gpu/emote_players.h"

char* ConvertSjisToUtf8(const char* text, int length) {
  if (!text || length < 0) length = 0;
  size_t room = 3 * (size_t)length + 1;
  char* out = (char*)std::malloc(room);
  if (!out) return nullptr;
  out[0] = 0;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == (iconv_t)-1) return out;
  char* in = const_cast<char*>(text);
  size_t inLeft = (size_t)length;
  char* at = out;
  size_t outLeft = room - 1;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &at, &outLeft) != (size_t)-1) break;
    // A byte the code page does not map is skipped; the rest still converts.
    ++in;
    --inLeft;
  }
  *at = 0;
  iconv_close(cd);
  return out;
}
