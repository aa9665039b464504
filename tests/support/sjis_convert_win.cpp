/*
 * Converts code page 932 text to UTF-8 by way of UTF-16; each step first asks for the length, then
 * fills a string of that size.
 */
#include "test_support.h"
#include <windows.h>

std::string SjisToUtf8(const std::string& sjis) {
  if (sjis.empty()) return "";
  int wn = MultiByteToWideChar(932, 0, sjis.data(), (int)sjis.size(), nullptr, 0);
  std::wstring w((size_t)wn, L'\0');
  MultiByteToWideChar(932, 0, sjis.data(), (int)sjis.size(), w.data(), wn);
  int un = WideCharToMultiByte(CP_UTF8, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
  std::string out((size_t)un, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wn, out.data(), un, nullptr, nullptr);
  return out;
}
