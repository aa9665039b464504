// The CG command end to end: the real quelix.exe draws Japanese text into a
// layer with the IPA fonts behind the setup's font aliases, then swaps that
// layer with another; and it cross-fades two pictures from a pack into a
// third layer. The "layer" records the commands leave under KZ_TEST_LOG
// show the pixels change and follow the swap.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/hashes.h"
#include "files/pack_writer.h"
#include "e2e_runner_win.h"
#include "test_support.h"
#include "tools/common/image_writers.h"
#include "tools/qxasm/asm.h"

namespace {

typedef std::map<std::string, std::string> Values;

// Built here rather than read from a file: this source's literals are
// compiled to Shift-JIS, the text the engine works in. The missing image
// leaves a blank 1 x 1 record that the canvas turns into 64 x 32 opaque
// black with that one transparent grey pixel at its corner.
const char* kScript =
    "config width=320 height=240 show=1 title=\"cg\" images=1,2,3,4,5,6\n"
    "vars 1100\n"
    "command 13 EXIT (restart 0 0)\n"
    "script 0 \"cg.kzs\"\n"
    "label SYSTEM_START\n"
    "layer name=\"t\", file=\"cg/none.bmp\", z=1, width=64, height=32\n"
    "layer name=\"u\", file=\"cg/none.bmp\", z=2, width=8, height=8\n"
    "cg layer=\"t\", drawtext=1, text=\"日本\", x0=2, y0=4, p=0\n"
    "cg layer=\"t\", layer1=\"u\", swap=1\n"
    "exit 0\n";

TEST(ImageCgE2E, JapaneseTextDrawnIntoALayerThenSwapped) {
  GameRecipe recipe;
  recipe.script = kScript;
  GameResult result;
  ASSERT_TRUE(RunGameCleanly(recipe, RunOptions().DllBoxIsReport(), &result));
  // Every "layer" record of each path, in order.
  std::map<std::string, std::vector<Values>>& seen = result.records.layers;
  // t: the canvas, the text drawn into it, then the swap's record (now u's
  // old layer); u: the canvas, then the swap's record (the text layer).
  const std::vector<Values>& t = seen["W0/t"];
  const std::vector<Values>& u = seen["W0/u"];
  ASSERT_EQ(t.size(), 3u);
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(t[0].at("w"), "64");
  EXPECT_EQ(t[0].at("first"), "00808080");
  EXPECT_EQ(t[1].at("w"), "64");
  EXPECT_NE(t[1].at("crc"), t[0].at("crc")) << "the text left the layer's pixels as they were";
  // After the swap the names are exchanged with the pixels kept.
  EXPECT_EQ(u[1].at("w"), "64");
  EXPECT_EQ(u[1].at("crc"), t[1].at("crc"));
  EXPECT_EQ(u[1].at("z"), "2");
  EXPECT_EQ(t[2].at("w"), "8");
  EXPECT_EQ(t[2].at("crc"), u[0].at("crc"));
  EXPECT_EQ(t[2].at("z"), "1");
}

// Two 4 x 3 pictures and a third layer loaded from the first one; the
// cross-fade at p = 63 moves every byte of the first picture a quarter of
// the way to the second (f = 64), placed at (1, 1) in the third layer so
// that its first row and column keep the first picture.
const char kCrossFadeScript[] =
    "config width=320 height=240 show=1 title=\"fade\" images=1,2,3,4,5,6\n"
    "vars 1100\n"
    "command 13 EXIT (restart 0 0)\n"
    "script 0 \"fade.kzs\"\n"
    "label SYSTEM_START\n"
    "layer name=\"from\", file=\"cg/from.bmp\", z=1\n"
    "layer name=\"to\", file=\"cg/to.bmp\", z=2\n"
    "layer name=\"mix\", file=\"cg/from.bmp\", z=3\n"
    "cg layer=\"from\", layer1=\"to\", layer2=\"mix\", crossfade=1, p=63, x0=1, y0=1\n"
    "exit 0\n";

TEST(ImageCgE2E, CrossFadeOfTwoPictures) {
  BmpRecipe from, to;
  from.width = to.width = 4;
  from.height = to.height = 3;
  for (uint32_t i = 0; i < 12; ++i) {
    from.values.push_back(0xFF000000u | (i * 20) << 16 | (200 - i * 10) << 8 | 0x10u);
    to.values.push_back(0xFF000000u | (250 - i * 7) << 16 | (i * 3) << 8 | 0xF0u);
  }
  GameRecipe recipe;
  recipe.script = kCrossFadeScript;
  recipe.pack = {PackEntry("cg\\from.bmp", MakeBmp(from), 1), PackEntry("cg\\to.bmp", MakeBmp(to), 1)};
  GameResult result;
  ASSERT_TRUE(RunGameCleanly(recipe, RunOptions().DllBoxIsReport(), &result));
  std::map<std::string, std::vector<Values>>& seen = result.records.layers;

  std::vector<uint32_t> want = from.values;
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 4; ++x) {
      uint32_t a = from.values[(y - 1) * 4 + (x - 1)], b = to.values[(y - 1) * 4 + (x - 1)], out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int p = (int)(a >> shift & 0xFF), q = (int)(b >> shift & 0xFF);
        out |= (uint32_t)(p + (((q - p) * 64) >> 8)) << shift;
      }
      want[y * 4 + x] = out;
    }
  char crc[16];
  snprintf(crc, sizeof crc, "%08X", Crc32(want.data(), want.size() * 4));
  // mix: loaded, then faded; the two pictures are left as they were.
  const std::vector<Values>& mix = seen["W0/mix"];
  ASSERT_EQ(mix.size(), 2u);
  EXPECT_EQ(mix[1].at("w"), "4");
  EXPECT_EQ(mix[1].at("transparency"), "1");
  EXPECT_EQ(mix[1].at("crc"), crc);
  ASSERT_EQ(seen["W0/to"].size(), 2u);
  EXPECT_EQ(seen["W0/to"][1].at("crc"), seen["W0/to"][0].at("crc"));
  ASSERT_EQ(seen["W0/from"].size(), 2u);
  EXPECT_EQ(seen["W0/from"][1].at("crc"), seen["W0/from"][0].at("crc"));
}

}  // namespace
