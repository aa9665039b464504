// The code page 932 conversions and the bounded character step: the
// full-width and half-width forms, the case pairs of both lead-byte rules,
// and texts that end with a lead byte.
#include <gtest/gtest.h>
#include <string>
#include "core/sjis.h"
#include "core/sjis_convert.h"

namespace {

TEST(SjisConvert, BoundedStepNeverPassesTheEndOrTheTerminator) {
  const char text[] = "a\x82\xA0\x82";  // a, a two-byte character, a lone lead byte
  size_t len = sizeof text - 1;
  EXPECT_EQ(SjisNext(text, 0, len), 1u);
  EXPECT_EQ(SjisNext(text, 1, len), 3u);
  EXPECT_EQ(SjisNext(text, 3, len), 4u);  // the lead byte at the end is one character
  EXPECT_EQ(SjisNext(text, 4, len), 4u);
  EXPECT_EQ(SjisNext(text, 1, 2), 2u);    // a length that cuts the character
  const char withNul[] = {'\x82', 0, 'x', 0};
  EXPECT_EQ(SjisNext(withNul, 0, 3), 1u);  // the terminator is never taken as a second byte
}

struct WidthCase {
  const char* in;
  const char* full;
};

TEST(SjisConvert, FullWidthOfAsciiAndWhatStaysAlone) {
  const WidthCase cases[] = {
      {"A1", "\x82\x60\x82\x50"},
      {" ~_`\\", "\x81\x40\x81\x50\x81\x51\x81\x65\x81\x8F"},
      {"a{|}", "\x82\x81\x81\x6F\x81\x62\x81\x70"},
      {"\xC7", "\xC7"},                   // not a lead byte, not converted
      {"\xB1", "\xB1"},                   // a half-width kana: a lead byte here, copied
      {"\x82\xA0x", "\x82\xA0\x82\x98"},  // a two-byte character copied whole
      {"a\x82", "\x82\x81\x82"},          // a trailing lead byte is copied alone
      {"", ""},
  };
  for (const WidthCase& c : cases) {
    std::string in = c.in;
    std::string out(2 * in.size() + 1, '?');
    size_t n = ToFullWidthSjis(in.data(), in.size(), &out[0]);
    EXPECT_EQ(out.substr(0, n), c.full) << c.in;
    EXPECT_EQ(out[n], 0);
  }
}

TEST(SjisConvert, EveryFullWidthFormComesBackToItsByte) {
  for (uint32_t c = 0x20; c <= 0x7E; ++c) {
    uint32_t full = MbbToMbc(c);
    EXPECT_GE(full, 0x8140u) << c;
    EXPECT_EQ(MbcToMbb(full), c) << std::hex << full;
  }
  EXPECT_EQ(MbbToMbc(0x1F), 0x1Fu);
  EXPECT_EQ(MbbToMbc(0x7F), 0x7Fu);
  EXPECT_EQ(MbbToMbc(0xB1), 0xB1u);
}

TEST(SjisConvert, HalfWidthOfKanaPunctuationAndAscii) {
  const WidthCase cases[] = {
      {"\x83\x4B", "\xB6"},          // ガ: the plain letter
      {"\x83\x70\x83\x93", "\xCA\xDD"},  // パン
      {"\x82\xA9\x82\xF1", "\xB6\xDD"},  // かん (hiragana too)
      {"\x83\x94", "\xB3"},          // ヴ
      {"\x81\x42\x81\x5B", "\xA1\xB0"},  // 。ー
      {"\x82\x60\x82\x50\x81\x40", "A1 "},
      {"\x88\x9F", "\x88\x9F"},      // a kanji stays
      {"\x83\x7F", "\x83\x7F"},      // no character
      {"a\x83", "a\x83"},
  };
  for (const WidthCase& c : cases) {
    std::string in = c.in;
    std::string out(in.size() + 1, '?');
    size_t n = ToHalfWidthSjis(in.data(), in.size(), &out[0]);
    EXPECT_EQ(out.substr(0, n), c.full) << c.in;
  }
}

struct CaseCase {
  const char* in;
  const char* upper;
  const char* lower;
};

TEST(SjisConvert, CodePageCaseChangesLettersThatHaveACase) {
  const CaseCase cases[] = {
      {"aZ", "AZ", "az"},
      {"\x82\x81\x82\x60", "\x82\x60\x82\x60", "\x82\x81\x82\x81"},  // ａＡ
      {"\x83\xBF\x83\x9F", "\x83\x9F\x83\x9F", "\x83\xBF\x83\xBF"},  // αΑ
      {"\x84\x70\x84\x80\x84\x91", "\x84\x40\x84\x4F\x84\x60", "\x84\x70\x84\x80\x84\x91"},  // а о я
      {"\xFA\x40\x87\x54", "\x87\x54\x87\x54", "\xFA\x40\xFA\x40"},  // ⅰⅠ
      {"\xB1" "a", "\xB1" "A", "\xB1" "a"},  // a half-width kana is a single byte here
      {"\x88\x9F" "a", "\x88\x9F" "A", "\x88\x9F" "a"},
      {"a\x82", "A\x82", "a\x82"},  // a trailing lead byte ends the walk
  };
  for (const CaseCase& c : cases) {
    std::string u = c.in, l = c.in;
    MbsUpr(&u[0]);
    MbsLwr(&l[0]);
    EXPECT_EQ(u, c.upper) << c.in;
    EXPECT_EQ(l, c.lower) << c.in;
  }
}

TEST(SjisConvert, EngineCaseSkipsTheByteAfterEveryMarkedByte) {
  const CaseCase cases[] = {
      {"aZ", "AZ", "az"},
      {"\xB1" "a", "\xB1" "a", "\xB1" "a"},  // the kana pairs with the letter
      {"\x82\x81" "b", "\x82\x81" "B", "\x82\x81" "b"},
      {"b\x82", "B\x82", "b\x82"},
  };
  for (const CaseCase& c : cases) {
    std::string u = c.in, l = c.in;
    UpperCaseSjis(&u[0]);
    ToLowerSjis(&l[0]);
    EXPECT_EQ(u, c.upper) << c.in;
    EXPECT_EQ(l, c.lower) << c.in;
  }
}

}  // namespace
