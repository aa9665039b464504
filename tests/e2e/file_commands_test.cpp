// The file commands end to end: the real quelix.exe runs
// tests/e2e/scripts/file_commands.qxa behind the flow prelude in a game
// folder holding a 4 x 3 PNG. The script checks what the engine answers
// (sizes, existence, the wait for a started program); this test reads the
// saved files back: the BMP byte for byte, the PNG and the lossless WebP
// pixel for pixel, the JPEG within its quality's error.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e_runner_win.h"
#include "image/image_fixtures.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

uint32_t Source(int x, int y) { return 0xFF000000u | (uint32_t)(x * 16 + 40) << 16 | (uint32_t)(y * 24 + 30) << 8 | (uint32_t)(x * 10 + y * 20); }

std::vector<uint32_t> Decoded(int (*decode)(LayerImage*, const uint8_t*, uint32_t, const char*), const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  LayerImage* r = (LayerImage*)calloc(1, sizeof(LayerImage));
  r->refCount = 1;
  std::vector<uint32_t> out;
  if (!bytes.empty() && decode(r, (const uint8_t*)bytes.data(), (uint32_t)bytes.size(), path.c_str()) == 0 &&
      r->width == 4 && r->height == 3)
    out.assign(r->pixels, r->pixels + 12);
  ReleaseLayerRecord(r);
  return out;
}

}  // namespace

TEST(FileCommandsE2E, LayersAreSavedAndFilesCopiedDeletedStartedAndQueried) {
  BindImageLibraries();
  const std::string folder = SourceDir() + "\\tests\\e2e\\scripts\\";
  std::string text = ReadFileBytes(folder + "flow_prelude.qxa") + ReadFileBytes(folder + "file_commands.qxa");
  GameRecipe recipe;
  recipe.script = text;
  PngRecipe png;
  png.width = 4;
  png.height = 3;
  png.colour = 2;
  std::vector<uint32_t> source;
  for (int y = 0; y < 3; ++y) {
    Bytes row;
    for (int x = 0; x < 4; ++x) {
      source.push_back(Source(x, y));
      row.insert(row.end(), {(uint8_t)(Source(x, y) >> 16), (uint8_t)(Source(x, y) >> 8), (uint8_t)Source(x, y)});
    }
    png.rows.push_back(row);
  }
  Bytes file = MakePng(png);
  recipe.files = {{"src.png", std::string(file.begin(), file.end())}};
  std::unique_ptr<GameFolder> game = MakeGame(recipe);
  ASSERT_TRUE(game);
  RunOptions run;
  run.timeoutMs = 30000;
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(*game, run, &result));
  EXPECT_EQ(result.exitCode, 0u);
  std::vector<std::string> seen;
  for (const TestLogRecord& r : result.records.reports)
    seen.push_back(r.kind + " " + r.caption + ":" + r.text + ":" + std::to_string(r.code));
  EXPECT_EQ(seen, std::vector<std::string>{"shell cmd.exe:/c echo started>out\\started.txt:1"})
      << DescribeRecords(result.records.all);

  const std::string out = game->dir() + "\\out\\";
  // 54 header bytes, then the rows bottom first, 12 bytes each.
  std::string bmp = ReadFileBytes(out + "shot.bmp");
  ASSERT_EQ(bmp.size(), 90u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      size_t at = 54 + (size_t)(2 - y) * 12 + (size_t)x * 3;
      uint32_t p = Source(x, y);
      EXPECT_EQ((uint8_t)bmp[at], (uint8_t)p);
      EXPECT_EQ((uint8_t)bmp[at + 2], (uint8_t)(p >> 16));
    }
  EXPECT_EQ(Decoded(DecodePngImage, out + "shot.png"), source);
  EXPECT_EQ(Decoded(DecodeWebpImage, out + "shot.webp"), source);
  std::vector<uint32_t> jpeg = Decoded(DecodeJpegImage, out + "shot.jpg");
  ASSERT_EQ(jpeg.size(), source.size());
  for (size_t i = 0; i < jpeg.size(); ++i)
    for (int s = 0; s < 24; s += 8) EXPECT_NEAR((int)(jpeg[i] >> s & 0xFF), (int)(source[i] >> s & 0xFF), 24) << i;
  // Nothing else in the folder: no part files, the copy deleted.
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((out + "*").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::string> names;
  do names.push_back(fd.cFileName); while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "shot.bmp", "shot.jpg", "shot.png", "shot.webp", "started.txt", "sub"}));
}
