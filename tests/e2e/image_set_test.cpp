// Image sets end to end: the real quelix.exe loads a set from a pack into a
// layer, shows its frames, asks the info command and releases the set. The
// "layer" records of the load command carry each shown frame's pixels
// (their CRC), which must be libjpeg's own decoding of the frame's parts.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "files/hashes.h"
#include "files/pack_writer.h"
#include "e2e_runner_win.h"
#include "reference_jpeg.h"
#include "test_support.h"
#include "tools/imagesettool/image_set_writer.h"
#include "tools/qxasm/asm.h"

namespace {

const char kScript[] = R"(config width=320 height=240 show=1 title="image sets"
vars 1100
error 108180 "no label %s"
command 13 EXIT (restart 0 0)
command 42 GOTO (label 1 0)
command 44 IF
command 45 BRANCHEND
command 48 END
command 104 WAIT (frames 0 0) (ms 0 0)
command 109 ISLOAD (name 1 0) (number 0 0) (file 1 0) (frame 0 0)
command 110 ISFREE (name 1 0) (number 0 0)
command 111 ISINFO (name 1 0) (number 0 0) (out 1 0) (count 0 0) (v1 0 0) (v2 0 0) (v3 0 0)
decl global v1000 int[8] = 0
script 0 "sets.kzs"
label SYSTEM_START
layer name="anim", file="", z=1
cmd 109 ; 0 s : "anim" ; 2 s : "Anim/Walk.qis" ; 3 i : 0
wait 1
cmd 109 ; 0 s : "anim" ; 3 i : 1
wait 1
cmd 109 ; 0 s : "anim" ; 3 i : 1000
wait 1
cmd 111 ; 0 s : "anim" ; 2 s : v1000[0] ; 3 i : 0
cmd 111 ; 0 s : "anim" ; 2 s : v1000[1] ; 5 i : 0
layerinfo name="anim", width=1, out=v1000[2]
cmd 110 ; 0 s : "anim"
cmd 111 ; 0 s : "anim" ; 2 s : v1000[3] ; 3 i : 0
if v1000[0] != 3 || v1000[1] != 42 || v1000[2] != 12 || v1000[3] != 0
  goto "FAIL_1"
end
exit 0
)";

// The frame as the engine shows it: libjpeg's colour with the mask's grey
// levels as alpha.
uint32_t FrameCrc(const ImageSetFrame& f) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = ReferenceJpegColour(f.colour, &w, &h);
  std::vector<uint8_t> grey = ReferenceJpegGrey(f.mask);
  if (px.empty() || grey.size() != px.size()) return 0;
  for (size_t i = 0; i < px.size(); ++i) px[i] = (px[i] & 0x00FFFFFFu) | (uint32_t)grey[i] << 24;
  return Crc32(px.data(), px.size() * 4);
}

std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08X", v);
  return b;
}

TEST(ImageSetE2E, ASetFromAPackShowsItsFramesAndIsReleased) {
  ImageSetFile set;
  set.maskFlag = 1;
  set.values[1] = 42;
  const int widths[] = {8, 10, 12};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint32_t> p = GenerateFramePixels(widths[i], 6, (uint32_t)i);
    set.frames.push_back({EncodeFrameColour(p, widths[i], 6, 90), EncodeFrameMask(p, widths[i], 6, 90)});
  }
  GameRecipe recipe;
  recipe.script = kScript;
  recipe.pack = {PackEntry("anim\\walk.qis", WriteImageSet(set), 0)};
  GameResult result;
  ASSERT_TRUE(RunGameCleanly(recipe, RunOptions().DllBoxIsReport(), &result));
  const std::vector<RecordValues>& anim = result.records.layers["W0/anim"];
  // The layer command's record, then one per shown frame: 0, 1, and 2 for
  // frame 1000.
  ASSERT_EQ(anim.size(), 4u);
  const int shown[] = {0, 1, 2};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto& v = anim[k + 1];
    EXPECT_EQ(v.at("w"), std::to_string(widths[shown[k]]));
    EXPECT_EQ(v.at("h"), "6");
    EXPECT_EQ(v.at("transparency"), "1");
    EXPECT_EQ(v.at("crc"), Hex(FrameCrc(set.frames[shown[k]])));
  }
}

}  // namespace
