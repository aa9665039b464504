// The CG command end to end: the real quelix.exe draws Japanese text into a
// layer with the IPA fonts behind the setup's font aliases, then swaps that
// layer with another; the "layer" records the commands leave under
// KZ_TEST_LOG show the pixels change and follow the swap.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game_folder_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

typedef std::map<std::string, std::string> Values;

Values Parse(const std::string& text) { return ParseRecordValues(text); }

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
  KzbinProgram program;
  std::string error;
  ASSERT_TRUE(AssembleText(kScript, &program, &error)) << error;
  GameFolder game(program);
  ASSERT_TRUE(game.ok());
  GameRun run(game);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Wait(20000)) << "the script did not end";
  EXPECT_EQ(run.exitCode(), 0u);
  // Every "layer" record of each path, in order.
  std::map<std::string, std::vector<Values>> seen;
  std::vector<TestLogRecord> reports;
  for (const TestLogRecord& r : game.Records()) {
    if (r.kind == "layer")
      seen[r.caption].push_back(Parse(r.text));
    else if (r.kind != "shutdown")
      reports.push_back(r);
  }
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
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

}  // namespace
