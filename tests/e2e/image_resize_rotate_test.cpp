// The CG command's resize and rotation rows end to end: the real quelix.exe
// resizes a layer by the bicubic, Lanczos and four-sample methods (the last
// with an area in hundredths) and rotates it nearest and interpolated; the
// "layer" records under KZ_TEST_LOG give each result's size and checksum,
// which must equal the kernels run here on the same pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "files/hashes.h"
#include "e2e_runner_win.h"
#include "image/resize_methods.h"
#include "image/rotation.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

typedef std::map<std::string, std::string> Values;

// The missing image leaves a blank record that the canvas turns into
// 64 x 32 opaque black with one transparent grey pixel at its corner.
const char* kScript =
    "config width=320 height=240 show=1 title=\"cg\" images=1,2,3,4,5,6\n"
    "vars 1100\n"
    "command 13 EXIT (restart 0 0)\n"
    "script 0 \"cg.kzs\"\n"
    "label SYSTEM_START\n"
    "layer name=\"t\", file=\"cg/none.bmp\", z=1, width=64, height=32\n"
    "cg layer=\"t\", resize3=1, width=48, height=24\n"
    "cg layer=\"t\", layer1=\"r\", rotate=1, p=90\n"
    "cg layer=\"t\", layer1=\"s\", resize5=1, width=20, height=10\n"
    "cg layer=\"t\", rotatesmooth=1, p=30\n"
    "cg layer=\"t\", resize4=1, x0h=150, y0h=50, x1h=4000, y1h=2000, widthh=3000, heighth=1500\n"
    "exit 0\n";

// An image with its spare row and pixel, as the engine's buffers have.
struct Pixels {
  int32_t w, h;
  std::vector<uint32_t> px;
  Pixels(int32_t w_, int32_t h_) : w(w_), h(h_), px((size_t)w_ * h_ + w_ + 1, 0) {}
  std::string crc() const {
    char text[16];
    snprintf(text, sizeof text, "%08X", Crc32(px.data(), (size_t)w * h * 4u));
    return text;
  }
};

TEST(ImageResizeRotateE2E, ResizedAndRotatedLayersMatchTheKernels) {
  GameRecipe recipe;
  recipe.script = kScript;
  GameResult result;
  ASSERT_TRUE(RunGameCleanly(recipe, RunOptions().DllBoxIsReport(), &result));
  std::map<std::string, std::vector<Values>>& seen = result.records.layers;
  const std::vector<Values>& t = seen["W0/t"];
  const std::vector<Values>& r = seen["W0/r"];
  const std::vector<Values>& s = seen["W0/s"];
  ASSERT_EQ(t.size(), 6u);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(s.size(), 1u);

  Pixels canvas(64, 32);
  for (size_t i = 0; i < 64 * 32; ++i) canvas.px[i] = 0xFF000000u;
  canvas.px[0] = 0x00808080u;
  ASSERT_EQ(t[0].at("crc"), canvas.crc());

  Pixels bicubic(48, 24);
  ResizeBicubic(bicubic.px.data(), canvas.px.data(), 0, 0, 63, 31, 64, 32, 48, 24);
  EXPECT_EQ(t[1].at("w"), "48");
  EXPECT_EQ(t[1].at("h"), "24");
  EXPECT_EQ(t[1].at("crc"), bicubic.crc());

  Pixels turned(48, 24);
  RotateImageMethod11(turned.px.data(), bicubic.px.data(), 48, 24, 48, 24, 90);
  EXPECT_EQ(r[0].at("w"), "48");
  EXPECT_EQ(r[0].at("transparency"), "1");
  EXPECT_EQ(r[0].at("crc"), turned.crc());
  EXPECT_EQ(t[2].at("crc"), bicubic.crc());

  Pixels lanczos(20, 10);
  ASSERT_EQ(ResampleLanczos(lanczos.px.data(), bicubic.px.data(), 0, 0, 0, 0, 48, 24, 20, 10), 0);
  EXPECT_EQ(s[0].at("w"), "20");
  EXPECT_EQ(s[0].at("h"), "10");
  EXPECT_EQ(s[0].at("crc"), lanczos.crc());

  Pixels smooth(48, 24);
  TransformImageKernel(smooth.px.data(), bicubic.px.data(), 48, 24, 48, 24, 30);
  EXPECT_EQ(t[4].at("w"), "48");
  EXPECT_EQ(t[4].at("crc"), smooth.crc());

  Pixels averaged(30, 15);
  ResizeInterpolateThreaded(averaged.px.data(), smooth.px.data(), 150, 50, 4000, 2000, 48, 24, 3000, 1500);
  EXPECT_EQ(t[5].at("w"), "30");
  EXPECT_EQ(t[5].at("h"), "15");
  EXPECT_EQ(t[5].at("crc"), averaged.crc());
}

}  // namespace
