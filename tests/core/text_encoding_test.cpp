// The engine's texts are compiled as Shift-JIS bytes, and the helpers that
// cut and format them never split a double-byte character.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/sjis.h"

// "ソ表エラー": both kanji/kana of the first pair have 0x5C ('\') as
// their second byte, the classic trap for path and escape handling.
static const char kLiteral[] = "ソ表エラー";
static const unsigned char kExpected[] = {0x83, 0x5C, 0x95, 0x5C, 0x83, 0x47, 0x83, 0x89, 0x81, 0x5B};

TEST(TextEncoding, LiteralsAreCompiledAsCodePage932) {
  ASSERT_EQ(sizeof kLiteral - 1, sizeof kExpected);
  EXPECT_EQ(0, std::memcmp(kLiteral, kExpected, sizeof kExpected));
  // The literal the platform smoke test hands to MultiByteToWideChar(932).
  static const char kRefusal[] = "では起動できません。";
  static const unsigned char kRefusalBytes[] = {0x82, 0xC5, 0x82, 0xCD, 0x8B, 0x4E, 0x93, 0xAE, 0x82, 0xC5,
                                                0x82, 0xAB, 0x82, 0xDC, 0x82, 0xB9, 0x82, 0xF1, 0x81, 0x42};
  ASSERT_EQ(sizeof kRefusal - 1, sizeof kRefusalBytes);
  EXPECT_EQ(0, std::memcmp(kRefusal, kRefusalBytes, sizeof kRefusalBytes));
}

TEST(TextEncoding, BoundaryNeverSplitsACharacter) {
  struct Case { size_t len; size_t boundary; } cases[] = {
      {0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {10, 10},
  };
  for (auto c : cases) EXPECT_EQ(c.boundary, SjisBoundary(kLiteral, c.len)) << "len " << c.len;
  // ASCII mixed in: "a" + ソ + "b"
  const char mixed[] = "aソb";
  EXPECT_EQ(1u, SjisBoundary(mixed, 2));
  EXPECT_EQ(3u, SjisBoundary(mixed, 3));
}

TEST(TextEncoding, BoundedFormattingCutsAtCharacterBoundary) {
  char buf[6];
  // "xソ表" needs 5 bytes + NUL; with 6 bytes it fits, with 5 the 表 is cut whole.
  EXPECT_EQ(5u, FormatSjis(buf, sizeof buf, "x%s", "ソ表"));
  EXPECT_STREQ("xソ表", buf);
  char small[5];
  EXPECT_EQ(3u, FormatSjis(small, sizeof small, "x%s", "ソ表"));
  EXPECT_STREQ("xソ", small);
  // Copy keeps '%' as it stands.
  EXPECT_EQ(4u, CopySjis(small, sizeof small, "%d%s"));
  EXPECT_STREQ("%d%s", small);
}

TEST(TextEncoding, LowerCasingSkipsSecondBytes) {
  // 0x83 0x5A is a katakana whose second byte is 'Z': it must stay.
  char s[] = "AB\x83\x5A" "C:\\DIR";
  ToLowerSjis(s);
  EXPECT_STREQ("ab\x83\x5A" "c:\\dir", s);
}

// One lead-byte rule for every walk: the half-width katakana rows 0xA1-0xC6
// and 0xC9-0xDF open a two-byte character as 0x81-0x9F and 0xE0-0xFC do;
// 0x80, 0xA0, 0xC7, 0xC8, 0xFD-0xFF and ASCII never do.
TEST(TextEncoding, OneLeadByteRule) {
  struct Case { unsigned char byte; bool lead; } cases[] = {
      {0x41, false}, {0x80, false}, {0x81, true},  {0x9F, true},  {0xA0, false}, {0xA1, true},
      {0xC6, true},  {0xC7, false}, {0xC8, false}, {0xC9, true},  {0xDF, true},  {0xE0, true},
      {0xFC, true},  {0xFD, false}, {0xFF, false},
  };
  for (auto c : cases) {
    EXPECT_EQ(c.lead, IsSjisLead(c.byte)) << std::hex << (int)c.byte;
    EXPECT_EQ(c.lead ? 1 : 0, LeadByteTable[c.byte]) << std::hex << (int)c.byte;
  }
  // 0xB1 opens a character, so the 'A' after it is its second byte and
  // stays, and a cut never falls between the two.
  char s[] = "\xB1" "AB";
  ToLowerSjis(s);
  EXPECT_STREQ("\xB1" "Ab", s);
  EXPECT_EQ(0u, SjisBoundary("\xB1" "A", 1));
  EXPECT_EQ(2u, SjisBoundary("\xB1" "A", 2));
}
