// The layer command end to end: tests/e2e/scripts/layer_command.qxa run by
// the real quelix.exe, and a script loading a BMP, a PNG, a JPEG and a WebP
// from a pack; the values and pixels each layer holds are read back from
// the "layer" records the command leaves under KZ_TEST_LOG.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/hashes.h"
#include "files/pack_writer.h"
#include "e2e_runner_win.h"
#include "image/image_fixtures.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

typedef std::map<std::string, std::string> Values;

// Runs the game to its end with no report (a missing support library's box
// counts as one) and gives each layer's last values by layer path.
void ReadRun(const GameRecipe& recipe, std::map<std::string, Values>* last) {
  GameResult result;
  // ASSERT_TRUE returns only from this function, so on a failed run the caller's map stays as it
  // was; callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop there too.
  ASSERT_TRUE(RunGameCleanly(recipe, RunOptions().DllBoxIsReport(), &result));
  *last = result.records.LastLayers();
}

// Eight upper-case digits with leading zeros, since the records are compared as text: 0x00808080
// must give "00808080".
std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08X", v);
  return b;
}

struct Expect {
  const char* layer;
  const char* key;
  const char* value;
};

TEST(LayerCommandE2E, ValuesReadBackAfterEachOperator) {
  std::string text = ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\layer_command.qxa");
  ASSERT_FALSE(text.empty());
  GameRecipe recipe;
  recipe.script = text;
  std::map<std::string, Values> last;
  ASSERT_NO_FATAL_FAILURE(ReadRun(recipe, &last));
  // Positions appear whole and in hundredths, the whole value cut toward zero: yh -1250 goes with
  // y -12, not -13. Values are compared as text, so each must be spelt exactly as the record has
  // it.
  const Expect expects[] = {
      {"W0/bg.2", "z", "2"},          {"W0/bg.2", "x", "15"},           {"W0/bg.2", "xh", "1500"},
      {"W0/bg.2", "y", "-12"},        {"W0/bg.2", "yh", "-1250"},       {"W0/bg.2", "w", "1"},
      {"W0/bg.2", "first", "00808080"}, {"W0/a", "z", "1"},            {"W0/a", "opacity", "256"},
      {"W0/a", "scale", "30000,2500"}, {"W0/a", "saturation", "256"},  {"W0/a", "balance", "8421505"},
      {"W0/a", "x", "0"},             {"W0/a", "blend", "18"},          {"W0/a", "threshold", "0"},
      {"W0/g", "group", "1"},         {"W0/g", "w", "8"},               {"W0/g", "h", "4"},
      {"W0/g", "first", "00000000"},  {"W0/g/s", "refs", "2"},          {"W0/g/s", "visible", "0"},
      {"W0/g/s", "opacity", "256"},   {"W0/g/s", "freea", "7"},         {"W0/g/s", "freeb", "-2"},
      {"W0/g/s", "rotation", "0,0,4500"}, {"W0/g/s", "pivot", "3,0"},   {"W0/g/s", "emote", "0,-2"},
      {"W0/g/s", "freec", "9"},       {"W0/g/s", "second", "W0/a"},     {"W0/g/s", "secondvalue", "256"},
      {"W0/g/s", "softness", "5"},    {"W0/g/s", "reuse", "1"},
  };
  for (const Expect& e : expects) {
    // Checked with count first, because operator[] would add an empty layer and hide that the
    // record is absent. A key that is absent still fails below, as empty text against the expected
    // value.
    ASSERT_TRUE(last.count(e.layer)) << e.layer << " left no record";
    EXPECT_EQ(last[e.layer][e.key], e.value) << e.layer << " " << e.key;
  }
  EXPECT_EQ(last.count("W0/missing"), 0u);
}

// "CG/Pic.png" is packed as "cg\pic.png", so this load passes only if case and slash direction do
// not matter. "cg/missing.png" is in no pack entry, and "canvas" loads the PNG again into a larger
// area.
const char kImageScript[] = R"(config width=320 height=240 show=1 title="layer images" images=1,2,3,4,5,6
vars 1100
command 13 EXIT (restart 0 0)
script 0 "images.kzs"
label SYSTEM_START
layer name="bmp", file="cg/pic.bmp", z=1
layer name="png", file="CG/Pic.png", z=2
layer name="jpg", file="cg/pic.jpg", z=3
layer name="webp", file="cg/pic.webp", z=4
layer name="none", file="cg/missing.png", z=5
layer name="canvas", file="cg/pic.png", z=6, width=4, height=3
exit 0
)";


// Each picture is built in memory from known pixels, and its layer must report the checksum of
// those pixels, so one run covers every format.
TEST(LayerCommandE2E, ImagesFromAPack) {

  BmpRecipe bmp;
  bmp.width = 3, bmp.height = 2;
  bmp.values = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF010203u};
  PngRecipe png;
  png.width = 2, png.height = 2, png.colour = 6;
  // Bytes are red, green, blue, alpha: 11 22 33 80 becomes 0x80112233. The second pixel has alpha
  // 0 and loses its colour, while the last, with alpha 4, keeps it as 0x04010203.
  png.rows = {{0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0x00}, {0, 0, 0, 255, 1, 2, 3, 4}};
  // Transparent pixels come back as 0x00808080.
  std::vector<uint32_t> pngPixels = {0x80112233u, 0x00808080u, 0xFF000000u, 0x04010203u};
  std::vector<uint32_t> webpIn = {0xFF112233u, 0x00000000u}, webpPixels = {0xFF112233u, 0x00808080u};
  Bytes webp = MakeWebp(webpIn, 2, 1, -1);
  ASSERT_FALSE(webp.empty()) << "KZWBP.DLL's encoder is not there";
  // Scripts and images come from one pack; the loose scripts go.
  GameRecipe recipe;
  recipe.script = kImageScript;
  recipe.pack = {PackEntry("cg\\pic.bmp", MakeBmp(bmp), 1), PackEntry("cg\\pic.png", MakePng(png), 2),
               PackEntry("cg\\pic.jpg", MakeJpeg(5, 3, 1), 3), PackEntry("cg\\pic.webp", webp, 10)};
  std::map<std::string, Values> last;
  ASSERT_NO_FATAL_FAILURE(ReadRun(recipe, &last));

  // 5 x 3 pixels of one grey, opaque because a JPEG carries no alpha.
  std::vector<uint32_t> jpgPixels(15, 0xFF404040u);
  std::vector<uint32_t> canvas(12, 0xFF000000u);
  // The 2 x 2 PNG sits at the top left of the 4 x 3 canvas, pixel (x, y) at index y * 4 + x, so
  // its second row lands at 4 and 5. Its transparent pixel replaces the black instead of showing
  // it.
  canvas[0] = pngPixels[0], canvas[1] = pngPixels[1], canvas[4] = pngPixels[2], canvas[5] = pngPixels[3];
  auto crc = [](const std::vector<uint32_t>& p) { return Hex(Crc32(p.data(), p.size() * 4)); };
  // Transparency is not simply read off the pixels: the missing picture's single pixel has alpha 0
  // yet its layer reports "0", while the WebP with the same pixel reports "1".
  struct ImageExpect {
    const char* layer;
    const char* w;
    const char* h;
    const char* transparency;
    std::string crc;
  } images[] = {
      {"W0/bmp", "3", "2", "0", crc(bmp.values)},
      {"W0/png", "2", "2", "1", crc(pngPixels)},
      {"W0/jpg", "5", "3", "0", crc(jpgPixels)},
      {"W0/webp", "2", "1", "1", crc(webpPixels)},
      {"W0/none", "1", "1", "0", crc({0x00808080u})},
      {"W0/canvas", "4", "3", "1", crc(canvas)},
  };
  for (const ImageExpect& e : images) {
    ASSERT_TRUE(last.count(e.layer)) << e.layer << " left no record";
    // Not const, because operator[] adds an empty value for an absent key, which then shows up as
    // a mismatch.
    Values& v = last[e.layer];
    EXPECT_EQ(v["w"], e.w) << e.layer;
    EXPECT_EQ(v["h"], e.h) << e.layer;
    EXPECT_EQ(v["transparency"], e.transparency) << e.layer;
    EXPECT_EQ(v["crc"], e.crc) << e.layer << " first pixel " << v["first"];
  }
}

}  // namespace
