// The pure parts of the math command: the MT19937 generator against the
// published outputs, the random range (including the full 64-bit range),
// and the integer expression text parser.
#include <gtest/gtest.h>
#include <string>
#include "files/hashes.h"
#include "vm/int_expression_text.h"
#include "vm/mersenne.h"

namespace {

TEST(Mersenne, MatchesThePublishedSequence) {
  MtSeed(5489);
  EXPECT_EQ(MtNextU32(), 3499211612u);
  EXPECT_EQ(MtNextU32(), 581869302u);
  for (int i = 3; i < 10000; ++i) MtNextU32();
  EXPECT_EQ(MtNextU32(), 4123659995u);  // the 10000th output
  MtSeed(1);
  EXPECT_EQ(MtNextU32(), 1791095845u);
}

TEST(Mersenne, RandomRangeHoldsItsBounds) {
  MtSeed(7);
  for (int i = 0; i < 2000; ++i) {
    int64_t r = MtRandomBetween(10, 1);
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 10);
    EXPECT_EQ(MtRandomBetween(-5, -5), -5);
    int64_t n = MtRandomBetween(-3, 3);
    ASSERT_GE(n, -3);
    ASSERT_LE(n, 3);
  }
  // The whole range has hi - lo + 1 = 0: a draw added to lo, no division.
  for (int i = 0; i < 100; ++i) {
    int64_t r = MtRandomBetween(INT64_MAX, INT64_MIN);
    ASSERT_LE((uint64_t)r - (uint64_t)INT64_MIN, 0xFFFFFFFFull);
  }
  // A range wider than 2^32 reaches only lo .. lo + 2^32 - 1.
  MtSeed(9);
  uint32_t draw = MtNextU32();
  MtSeed(9);
  EXPECT_EQ(MtRandomBetween(0, (int64_t)1 << 40), (int64_t)draw);
}

struct ExprCase {
  const char* text;
  int64_t value;
};

TEST(IntExpressionText, TolerantGrammar) {
  const ExprCase cases[] = {
      {"1+2*(3-4)", -1}, {"7/0", 7},       {"7%0", 7},         {"-7%3", -1},   {"-7/2", -3},
      {"2*-3", -3},      {"1+a", 1},       {"(1+2", 3},        {" 1 +\t2", 3}, {"5\n+1", 5},
      {"", 0},           {"3+", 3},        {"3*", 3},          {"-", 0},       {"+4", 4},
      {"((2))*((3))", 6}, {"2 3", 2},      {"10-2-3", 5},      {"\x82\xA0", 0},
      {"9223372036854775807+1", INT64_MIN},
      {"18446744073709551617", 1},  // digits wrap modulo 2^64
      {"(0-9223372036854775807-1)/(0-1)", INT64_MIN},
      {"(0-9223372036854775807-1)%(0-1)", 0},
  };
  for (const ExprCase& c : cases) EXPECT_EQ(EvalIntExpressionText(c.text), c.value) << c.text;
  EXPECT_EQ(EvalIntExpressionText(nullptr), 0);
}

TEST(IntExpressionText, DeepBracketsDoNotExhaustTheStack) {
  std::string deep(200000, '(');
  deep += "5";
  EXPECT_EQ(EvalIntExpressionText(deep.c_str()), 0);  // past the depth limit: no factor
  std::string fits(kIntExpressionDepthMax, '(');
  fits += "5";
  EXPECT_EQ(EvalIntExpressionText(fits.c_str()), 5);
}

TEST(MathCrc, CheckValueAndEmptyText) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
}

}  // namespace
