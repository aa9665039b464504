// Image effects end to end: the real quelix.exe runs CG instructions with
// effect arguments over a canvas layer, and the "layer" records under
// KZ_TEST_LOG show each result's size and pixels: a one-layer brightness
// that crops to its area, a two-layer negative into a new layer, and an
// in-place alpha fill of that layer.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "files/hashes.h"
#include "e2e_runner_win.h"
#include "test_support.h"

namespace {

typedef std::map<std::string, std::string> Values;

// The missing image leaves a blank record that the canvas turns into
// 64 x 32 opaque black (one transparent grey pixel at its corner, outside
// every area below).
const char* kScript =
    "config width=320 height=240 show=1 title=\"fx\" images=1,2,3,4,5,6\n"
    "vars 1100\n"
    "command 13 EXIT (restart 0 0)\n"
    "script 0 \"fx.kzs\"\n"
    "label SYSTEM_START\n"
    "layer name=\"t\", file=\"cg/none.bmp\", z=1, width=64, height=32\n"
    "cg layer=\"t\", brightness=1, p=200, x0=1, y0=0, x1=10, y1=4\n"
    "cg layer=\"t\", layer1=\"v\", negative=1, p=0\n"
    "cg layer=\"v\", setalpha=1, p=128, x0=0, y0=1, x1=9, y1=4\n"
    "exit 0\n";

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%08X", v);
  return text;
}

// The CRC the layer record gives for w x h pixels, every pixel of row y
// being row(y).
std::string CrcOf(int w, int h, uint32_t (*row)(int y)) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(row(y));
  return Hex(Crc32(pixels.data(), pixels.size() * 4));
}

TEST(ImageEffectsE2E, EffectsChangeTheLayersTheyName) {
  GameRecipe recipe;
  recipe.script = kScript;
  GameResult result;
  ASSERT_TRUE(RunGameCleanly(recipe, RunOptions(), &result));
  std::map<std::string, std::vector<Values>>& seen = result.records.layers;
  // t: the canvas, then the brightness (black + 72 over the 10 x 5 area it
  // crops to), then the two-layer negative, which only reads it.
  const std::vector<Values>& t = seen["W0/t"];
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].at("w"), "64");
  EXPECT_EQ(t[1].at("w"), "10");
  EXPECT_EQ(t[1].at("h"), "5");
  EXPECT_EQ(t[1].at("first"), "FF484848");
  EXPECT_EQ(t[1].at("crc"), CrcOf(10, 5, [](int) { return 0xFF484848u; }));
  EXPECT_EQ(t[2].at("crc"), t[1].at("crc"));
  // v: made by the negative with t's transparency, then its rows 1..4 get
  // alpha 128 in place, which makes it transparent.
  const std::vector<Values>& v = seen["W0/v"];
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].at("w"), "10");
  EXPECT_EQ(v[0].at("h"), "5");
  EXPECT_EQ(v[0].at("crc"), CrcOf(10, 5, [](int) { return 0xFFB7B7B7u; }));
  EXPECT_EQ(v[0].at("transparency"), t[1].at("transparency"));
  EXPECT_EQ(v[1].at("w"), "10");
  EXPECT_EQ(v[1].at("crc"), CrcOf(10, 5, [](int y) { return y == 0 ? 0xFFB7B7B7u : 0x80B7B7B7u; }));
  EXPECT_EQ(v[1].at("transparency"), "1");
}

}  // namespace
