// Our code page 932 tables beside the platform's C runtime (msvcrt with
// the multibyte code page set to 932): the double-byte to single-byte
// conversion over every double-byte code, the full-width forms where the
// runtime's table is sound, and the case of the full-width letters.
#include <gtest/gtest.h>
#include <mbctype.h>
#include <mbstring.h>
#include <cstring>
#include "core/sjis_convert.h"

namespace {

class Cp932Runtime : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = _getmbcp();
    ASSERT_EQ(_setmbcp(932), 0);
  }
  void TearDown() override { _setmbcp(saved_); }
  int saved_ = 0;
};

TEST_F(Cp932Runtime, DoubleByteToSingleByteMatchesEveryCode) {
  for (unsigned c = 0x8140; c <= 0xFCFC; ++c) {
    if ((c & 0xFF) < 0x40) continue;
    ASSERT_EQ(MbcToMbb(c), _mbctombb(c)) << std::hex << c;
  }
}

// Wine's single-byte table is shifted from 0x5F on (it gives 'Ｙ' for 'a');
// the rows before it, and the inverse above, fix ours.
TEST_F(Cp932Runtime, FullWidthFormsMatchUpToTheUnderscore) {
  for (unsigned c = 0x20; c < 0x5F; ++c) EXPECT_EQ(MbbToMbc(c), _mbbtombc(c)) << std::hex << c;
}

TEST_F(Cp932Runtime, CaseOfLettersMatches) {
  const unsigned ranges[][2] = {{0x8260, 0x8279}, {0x8281, 0x829A}, {0x839F, 0x83B6},
                                {0x83BF, 0x83D6}, {0x8440, 0x8460}, {0x8470, 0x8491}};
  for (const auto& r : ranges) {
    for (unsigned c = r[0]; c <= r[1]; ++c) {
      if (c == 0x847F) continue;
      unsigned char a[3] = {(unsigned char)(c >> 8), (unsigned char)c, 0}, b[3];
      memcpy(b, a, 3);
      char ours[3];
      memcpy(ours, a, 3);
      _mbsupr(b);
      MbsUpr(ours);
      EXPECT_EQ(memcmp(ours, b, 3), 0) << std::hex << c;
      memcpy(b, a, 3);
      memcpy(ours, a, 3);
      _mbslwr(b);
      MbsLwr(ours);
      EXPECT_EQ(memcmp(ours, b, 3), 0) << std::hex << c;
    }
  }
  unsigned char text[] = "ab\xB1z\x88\x9F";
  char ours[sizeof text];
  memcpy(ours, text, sizeof text);
  _mbsupr(text);
  MbsUpr(ours);
  EXPECT_STREQ(ours, (const char*)text);
}

}  // namespace
