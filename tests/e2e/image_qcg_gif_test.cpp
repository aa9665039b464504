// QCG and GIF pictures end to end: the real quelix.exe loads them from a
// pack into layers (a QCG large enough that its two parts go to two
// drawing worker threads, a small Snappy one, an interlaced GIF with a
// transparent index and extensions) and a damaged QCG fails with its
// message; what each layer holds is read back from the "layer" records.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "files/hashes.h"
#include "files/pack_writer.h"
#include "e2e_runner_win.h"
#include "image/image_fixtures.h"
#include "test_support.h"
#include "tools/common/gif_writer.h"
#include "tools/common/qcg_writer.h"
#include "tools/qxasm/asm.h"

namespace {

const char kScript[] = R"(config width=320 height=240 show=1 title="qcg and gif" images=1,2,3,4,5,6
vars 1100
command 13 EXIT (restart 0 0)
script 0 "formats.kzs"
label SYSTEM_START
layer name="big", file="cg/big.png", z=1
layer name="small", file="cg/small.png", z=2
layer name="gif", file="cg/anim.gif", z=3
exit 0
)";

const char kDamagedScript[] = R"(config width=320 height=240 show=1 title="qcg damaged" images=1,2,3,4,5,6
vars 1100
command 13 EXIT (restart 0 0)
script 0 "damaged.kzs"
label SYSTEM_START
layer name="bad", file="cg/bad.png", z=1
exit 0
)";

std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08X", v);
  return b;
}

std::string Crc(const std::vector<uint32_t>& p) { return Hex(Crc32(p.data(), p.size() * 4)); }

// Transparent pixels as the post-load step leaves them.
std::vector<uint32_t> Normalised(std::vector<uint32_t> p) {
  for (uint32_t& v : p)
    if ((v >> 24) == 0) v = kTransparentPixel;
  return p;
}

struct GameOutcome {
  std::map<std::string, std::map<std::string, std::string>> layers;
  std::vector<TestLogRecord> reports;
  uint32_t exitCode = 0;
};

// Runs the script over a pack of its compiled files and `pictures`.
void RunWith(const char* script, std::vector<PackWriterEntry> pictures, GameOutcome* out) {
  GameRecipe recipe;
  recipe.script = script;
  recipe.pack = std::move(pictures);
  RunOptions run;
  run.dllBoxIsReport = true;
  GameResult result;
  ASSERT_TRUE(RunGame(recipe, run, &result));
  out->exitCode = result.exitCode;
  out->layers = result.records.LastLayers();
  out->reports = result.records.reports;
}

TEST(ImageFormatsE2E, QcgAndGifFromAPack) {
  // 512 x 256: enough pixels that the program hands the two parts to its
  // worker threads.
  std::vector<uint32_t> big(512 * 256);
  for (size_t i = 0; i < big.size(); ++i) {
    uint32_t x = (uint32_t)(i % 512), y = (uint32_t)(i / 512);
    big[i] = ((x / 16 + y / 16) % 5 == 0 ? 0u : 0xFF000000u) | (x / 2) << 16 | (y / 2) << 8 | ((x ^ y) & 0xFF);
  }
  std::vector<uint32_t> small = {0xFF102030u, 0x00FFFFFFu, 0x80405060u, 0xFF708090u, 0xFFA0B0C0u, 0x01020304u};
  Bytes bigFile = MakeQcg(big, 512, 256, kQcgZlib), smallFile = MakeQcg(small, 3, 2, kQcgSnappy);
  ASSERT_FALSE(bigFile.empty());
  ASSERT_FALSE(smallFile.empty());

  // An interlaced 4 x 3 GIF at (1, 1) on a 6 x 5 screen, index 2
  // transparent, behind a comment and an application extension, with a
  // second image that must not show.
  std::vector<uint32_t> palette = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  GifImageRecipe first;
  first.width = 4, first.height = 3, first.left = 1, first.top = 1, first.interlaced = true;
  first.indices = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
  GifImageRecipe later = first;
  later.indices.assign(12, 3);
  Bytes gif = GifWriter(6, 5, palette)
                  .Comment(std::string(400, 'x'))
                  .Application("NETSCAPE2.0", {1, 0, 0})
                  .GraphicControl(true, 2)
                  .Image(first)
                  .GraphicControl(false, 0)
                  .Image(later)
                  .Finish();
  std::vector<uint32_t> gifPixels(30, kTransparentPixel);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t i = first.indices[y * 4 + x];
      gifPixels[(y + 1) * 6 + x + 1] = i == 2 ? kTransparentPixel : 0xFF000000u | palette[i];
    }

  // QCG pictures travel under a picture name with the QCG type (8).
  GameOutcome run;
  RunWith(kScript,
          {PackEntry("cg\\big.png", bigFile, 8), PackEntry("cg\\small.png", smallFile, 8), PackEntry("cg\\anim.gif", gif, 4)},
          &run);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.reports.empty()) << DescribeRecords(run.reports);
  struct Expect {
    const char* layer;
    const char* w;
    const char* h;
    const char* transparency;
    std::string crc;
  } expects[] = {
      {"W0/big", "512", "256", "1", Crc(Normalised(big))},
      {"W0/small", "3", "2", "1", Crc(Normalised(small))},
      {"W0/gif", "6", "5", "1", Crc(gifPixels)},
  };
  for (const Expect& e : expects) {
    ASSERT_TRUE(run.layers.count(e.layer)) << e.layer << " left no record";
    auto& v = run.layers[e.layer];
    EXPECT_EQ(v["w"], e.w) << e.layer;
    EXPECT_EQ(v["h"], e.h) << e.layer;
    EXPECT_EQ(v["transparency"], e.transparency) << e.layer;
    EXPECT_EQ(v["crc"], e.crc) << e.layer << " first pixel " << v["first"];
  }
}

TEST(ImageFormatsE2E, ADamagedQcgPartFailsOnTheWorkers) {
  std::vector<uint32_t> big(512 * 256);
  for (size_t i = 0; i < big.size(); ++i) big[i] = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
  Bytes bad = MakeQcg(big, 512, 256, kQcgZlib);
  ASSERT_FALSE(bad.empty());
  bad.back() ^= 0x5A;  // part 2's checksum
  GameOutcome run;
  RunWith(kDamagedScript, {PackEntry("cg\\bad.png", bad, 8)}, &run);
  bool found = false;
  for (const TestLogRecord& r : run.reports)
    if (r.text.find("Uncompress Status Error 2.") != std::string::npos) found = true;
  EXPECT_TRUE(found) << DescribeRecords(run.reports);
}

}  // namespace
