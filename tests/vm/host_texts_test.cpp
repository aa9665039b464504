// The byte work behind the shell commands: the clipboard text filter
// (control bytes dropped, two-byte characters whole, the 1024-byte cut) and
// the registry root names.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "vm/host_commands.h"

namespace {

std::string Filter(const std::string& in) {
  char out[1025];
  size_t n = FilterClipboardText(in.data(), in.size(), out);
  EXPECT_EQ(n, strlen(out));
  return std::string(out, n);
}

TEST(ClipboardFilter, DropsControlsKeepsCharactersAndCuts) {
  EXPECT_EQ(Filter("A\r\nB"), "AB");
  EXPECT_EQ(Filter("\t\x82\x0a" "c"), "\x82\x0a" "c");  // the second byte of a character is kept
  EXPECT_EQ(Filter(std::string(2000, 'x')), std::string(1024, 'x'));
  // A character across the 1024-byte mark is dropped whole.
  EXPECT_EQ(Filter(std::string(1023, 'x') + "\x82\xa0"), std::string(1023, 'x'));
  // A lead byte at the very end never reads past the text.
  EXPECT_EQ(Filter("ab\x82"), "ab");
}

TEST(RegistryRoot, ExactNamesWithBackslash) {
  struct Case {
    const char* path;
    int root;
    const char* rest;
  } cases[] = {
      {"HKEY_CURRENT_USER\\Software\\X", 1, "Software\\X"},
      {"HKEY_LOCAL_MACHINE\\A", 2, "A"},
      {"HKEY_DYN_DATA\\", 6, ""},
      {"hkey_current_user\\Software", -1, nullptr},
      {"HKEY_CURRENT_USER", -1, nullptr},
      {"HKEY_USERSX\\a", -1, nullptr},
  };
  for (const Case& c : cases) {
    const char* rest = nullptr;
    EXPECT_EQ(MatchRegistryRoot(c.path, &rest), c.root) << c.path;
    if (c.rest) {
      EXPECT_STREQ(rest, c.rest) << c.path;
    }
  }
}

}  // namespace
