// Shift-JIS to UTF-8 through UTF-16 with the system's code pages.
#include <windows.h>
#include <cstdlib>
#include "gpu/emote_players.h"

char* ConvertSjisToUtf8(const char* text, int length) {
  if (!text || length < 0) length = 0;
  // Code page 932 never gives more UTF-16 units than bytes.
  wchar_t* wide = (wchar_t*)std::malloc(2 * (size_t)length + 2);
  if (!wide) return nullptr;
  int n = length > 0 ? MultiByteToWideChar(932, 0, text, length, wide, length) : 0;
  if (n < 0) n = 0;
  // Three UTF-8 bytes at most per UTF-16 unit (a surrogate pair gives four
  // for two units).
  char* out = (char*)std::malloc(3 * (size_t)n + 1);
  if (out) {
    int m = n > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, n, out, 3 * n, nullptr, nullptr) : 0;
    out[m > 0 ? m : 0] = 0;
  }
  std::free(wide);
  return out;
}
