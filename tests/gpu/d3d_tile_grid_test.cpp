// The tile grid: power-of-two sides under the device maximum, the settings
// caps and the request's caps, the 512 rule of narrow images, and the
// refusal of a 32nd tile.
#include <gtest/gtest.h>
#include <vector>
#include "gpu/d3d_tile_grid.h"

namespace {
// One call of TileSides along a single axis, with the sides it must give in order. A fresh row
// needs only the numbers, since the loop below checks sides and result alike.
struct GridCase {
  const char* what;
  int32_t size;
  // A 0 in any of these lifts that limit: size 700 with all three at 0 gives one side of 1024.
  uint32_t deviceMax, settingsCap, requestCap;
  // With 1, sizes 16, 100 and 300 each give a single 512 whatever the caps. The rule looks at the
  // whole size and not at the remainder: 600 gives 512, and the 88 left over gives 128, not
  // another 512.
  int narrowRule;
  std::vector<uint32_t> sides;
};

std::vector<uint32_t> Sides(const GridCase& c, int* result) {
  uint32_t sides[kTileAxisMax] = {};
  // Starts at -1 so that a call that never sets the count yields an empty list, not a huge range.
  int n = -1;
  int32_t rest = -1;
  *result = TileSides(c.size, c.deviceMax, c.settingsCap, c.requestCap, c.narrowRule, sides, &n, &rest);
  return std::vector<uint32_t>(sides, sides + (n < 0 ? 0 : n));
}
}  // namespace

TEST(TileGrid, SidesFollowThePowerOfTwoRuleAndTheCaps) {
  const GridCase cases[] = {
      {"300 wide: one 512 column", 300, 16384, 512, 512, 1, {512}},
      {"100 high: one 128 row", 100, 16384, 256, 256, 0, {128}},
      {"600 wide: 512 + 128", 600, 16384, 512, 512, 1, {512, 128}},
      {"300 high under the 256 cap: 256 + 64", 300, 16384, 256, 256, 0, {256, 64}},
      {"1280 wide: 512, 512, 256", 1280, 16384, 512, 512, 1, {512, 512, 256}},
      {"720 high: three rows of 256", 720, 16384, 256, 256, 0, {256, 256, 256}},
      {"16 wide: the narrow rule gives 512", 16, 16384, 512, 512, 1, {512}},
      {"16 high: no narrow rule for rows", 16, 16384, 256, 256, 0, {16}},
      {"narrow rule beats every cap", 100, 64, 64, 64, 1, {512}},
      {"512 high under caps 256: two rows", 512, 16384, 256, 256, 0, {256, 256}},
      {"the smallest side is 16", 5, 16384, 0, 0, 0, {16}},
      {"no caps: only the device maximum", 3000, 1024, 0, 0, 0, {1024, 1024, 1024}},
      {"no caps and a large device: one 4096 row", 3000, 16384, 0, 0, 0, {4096}},
      {"above 8192 the side is 8192", 8193, 16384, 0, 0, 0, {8192, 16}},
      {"the request's cap applies last", 700, 16384, 512, 128, 1, {128, 128, 128, 128, 128, 64}},
      {"a narrow image ignores the request's cap", 300, 16384, 512, 128, 1, {512}},
      {"a device maximum of 0 limits nothing", 700, 0, 0, 0, 0, {1024}},
  };
  for (const GridCase& c : cases) {
    int result = 1;
    // This call fills result, so it has to come before the check of result.
    EXPECT_EQ(c.sides, Sides(c, &result)) << c.what;
    EXPECT_EQ(0, result) << c.what;
  }
}

TEST(TileGrid, AThirtySecondTileIsRefused) {
  // 31 tiles of 16 fit; a 32nd is refused even as the last one.
  GridCase fits{"31 tiles", 31 * 16, 16, 0, 0, 0, {}};
  int result = 1;
  EXPECT_EQ(31u, Sides(fits, &result).size());
  EXPECT_EQ(0, result);
  uint32_t sides[kTileAxisMax];
  int n = 0;
  int32_t rest = 0;
  EXPECT_EQ(-1, TileSides(32 * 16, 16, 0, 0, 0, sides, &n, &rest));
  // The 32nd tile is taken off the size before the refusal: 512 - 32 * 16 leaves 0, yet the call
  // still fails.
  EXPECT_EQ(0, rest);
  EXPECT_EQ(-1, TileSides(40 * 16, 16, 0, 0, 0, sides, &n, &rest));
  EXPECT_EQ(8 * 16, rest);
}

TEST(TileGrid, NothingToTileGivesNoTiles) {
  uint32_t sides[kTileAxisMax];
  int n = -1;
  int32_t rest = -1;
  // The narrow rule is on, and even so a size of 0 must not become one 512 tile.
  EXPECT_EQ(0, TileSides(0, 256, 0, 0, 1, sides, &n, &rest));
  EXPECT_EQ(0, n);
}

// Error diffusion to 4-bit levels: every channel lands on a level (a
// multiple of 17), and areas keep their average where plain rounding
// would move a whole flat area by up to half a level.
TEST(TileDither, LevelsKeepTheAverage) {
  // Both sides are multiples of 16, so the blocks below cover the whole picture, and the gradients
  // stay within a byte (x * 4 reaches 252, y * 8 reaches 248).
  const uint32_t w = 64, h = 32;
  struct Fill {
    const char* what;
    uint32_t (*pixel)(uint32_t x, uint32_t y);
  };
  const Fill fills[] = {
      {"flat between two levels", [](uint32_t, uint32_t) { return 0x80808080u; }},
      {"flat near the top", [](uint32_t, uint32_t) { return 0xFAFBFCFDu; }},
      {"gradients", [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 4) << 16 | (y * 8) << 8 | (x + y); }},
  };
  for (const Fill& f : fills) {
    // The dithering works in place, so the untouched copy supplies the wanted averages.
    std::vector<uint32_t> px(w * h), orig(w * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) orig[y * w + x] = px[y * w + x] = f.pixel(x, y);
    DiffuseToFourBits(px.data(), w, h);
    for (int k = 0; k < 4; ++k) {
      for (uint32_t by = 0; by < h; by += 16)
        for (uint32_t bx = 0; bx < w; bx += 16) {
          int64_t sum = 0, want = 0;
          for (uint32_t y = by; y < by + 16; ++y)
            for (uint32_t x = bx; x < bx + 16; ++x) {
              uint32_t v = (px[y * w + x] >> (8 * k)) & 0xFF;
              ASSERT_EQ(0u, v % 17) << f.what;
              sum += v;
              want += (orig[y * w + x] >> (8 * k)) & 0xFF;
            }
          // Plain rounding would fail this: 0x80 is 128, whose nearest level is 136, 8 away. A mix
          // of 136 and 119 can average 128.
          EXPECT_NEAR((double)want / 256.0, (double)sum / 256.0, 1.5) << f.what << ", channel " << k;
        }
    }
  }
  // Exact levels stay as they are.
  std::vector<uint32_t> exact(w * h, 0x11EEFF00u);
  // The bytes are 1, 14, 15 and 0 times 17, so there is no rounding error to pass on to
  // neighbours.
  DiffuseToFourBits(exact.data(), w, h);
  for (uint32_t p : exact) ASSERT_EQ(0x11EEFF00u, p);
}
