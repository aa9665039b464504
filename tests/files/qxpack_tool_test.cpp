// The qxpack tool as the game's build runs it: packs built from a list
// (per-entry method and type) and from a folder (names lower-cased with '\'
// separators, zlib, no repair records), damaged block by block, then read by
// the engine.
#include <cstdlib>

#include "files_fixture.h"

namespace {

std::string Tool() {
#ifdef _WIN32
  return BinaryDir() + "\\bin\\qxpack.exe";
#else
  return BinaryDir() + "/bin/qxpack";
#endif
}

// Runs the tool in the current folder (the game folder); its exit status.
int RunTool(const std::string& args) {
  std::string command = Tool() + " " + args;
#ifndef _WIN32
  command += " >/dev/null 2>&1";
#else
  command += " >NUL 2>&1";
#endif
  return std::system(command.c_str());
}

}  // namespace

TEST_F(FilesTest, QxpackToolBuildsPacksTheEngineReads) {
  ASSERT_FALSE(BinaryDir().empty()) << "QX_BINARY_DIR is set by ctest";
  std::vector<uint8_t> a = Pattern(3000, 11), b = Pattern(2500, 12), fresh = Pattern(700, 13);
  ASSERT_NO_FATAL_FAILURE(WriteRaw("src/a.bin", a));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("src/b.png", b));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("src/cfg", Bytes("config")));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("upd/BG/New.PNG", fresh));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("list.txt", Bytes("src/a.bin\tdata\\a.bin\tstored\n"
                             "src/b.png\tbg\\b.png\tzlib\n"
                             "src/cfg\tkzbin\\kzcfg.qbn\tstored\t7\n")));
  ASSERT_EQ(RunTool("build game.qpf --list list.txt"), 0);
  ASSERT_EQ(RunTool("build update1.qpf --zlib --no-repair --dir upd"), 0);
  ASSERT_EQ(RunTool("damage game.qpf \"data\\a.bin\" 1"), 0);
  ASSERT_NE(RunTool("build bad.qpf --list list.txt --level 3"), 0) << "unknown options are refused";

  ASSERT_EQ(SetUpPacks(), 0);
  EXPECT_EQ(g_PackIndex.packCount, 2);
  EXPECT_EQ(g_PackedMode, 1);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* want;
    uint8_t type;
  } cases[] = {{"data\\a.bin", &a, 0}, {"bg\\b.png", &b, 2}, {"bg\\new.png", &fresh, 2}};
  for (const auto& c : cases) {
    LocatedFile located{};
    ASSERT_EQ(LocateFile(&located, c.name, 1), 2) << c.name;
    EXPECT_EQ(located.type, c.type) << c.name;
    ASSERT_EQ(LoadPackEntry(&located, c.name), 0) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(located.data, located.data + located.size), *c.want) << c.name;
    free(located.data);
  }
  LocatedFile cfg{};
  ASSERT_EQ(LocateFile(&cfg, "kzbin\\kzcfg.qbn", 1), 2);
  EXPECT_EQ(cfg.type, 7) << "the list's type byte, not the extension";
  EXPECT_TRUE(RecordedReports().empty());

  // A second damaged block is beyond the parity.
  ASSERT_EQ(RunTool("damage game.qpf \"data\\a.bin\" 0"), 0);
  ResetPacks();
  ASSERT_EQ(SetUpPacks(), 0);
  std::vector<uint8_t> data;
  int r = 0;
  EXPECT_EQ(Load("data\\a.bin", &data, &r), 2);
  EXPECT_EQ(r, -2);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{104100});
}
