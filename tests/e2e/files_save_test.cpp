// Save and load end to end: one run of quelix.exe saves an integer array, a
// string array and a number (and, in its own case, a layer) into "slot01", an element into memory slot 4,
// packs the slots into DNO 1024 and writes them to "m"; a second run in
// another folder holding only those two files loads everything back and
// checks the values (a failed check jumps to the missing label "FAIL_<n>").
// Bad names, a slot never written and a DNO filled twice end in their
// numbered reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/compression.h"
#include "e2e_runner_win.h"
#include "tools/common/direct_compression.h"
#include "tools/common/image_writers.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

const char kHead[] = R"(config width=320 height=240 show=1 title="save"
vars 1100
error 108180 "no label %s"
error 102150 "bad name %s %s"
error 102160 "long name %s %s"
error 102110 "no section %s %s %d"
error 102170 "twice %s %s %d"
command 13 EXIT (restart 0 0)
command 42 GOTO (label 1 0)
command 44 IF
command 48 END
command 53 LET
command 54 LOAD (file 1 0) (slot 0 0) (dno 0 0) (var 1 0) (layer 1 0) (num 0 0)
command 86 SAVE (file 1 0) (slot 0 0) (dno 0 0) (var 1 0) (layer 1 0) (num 0 0) (sel 0 0)*12
decl global v1000 int[3] = 0
decl global v1001 string[2] = ""
decl global v1002 float = 0
decl global v1003 string[2] = "" attr=2
decl global v1004 int = 0 attr=1
script 0 "save.kzs"
label SYSTEM_START
)";

const char kSave[] = R"(let v1000[0] = 5
let v1000[1] = -7
let v1000[2] = 123456789012
let v1001[0] = s: "alpha"
let v1001[1] = s: "\x82\xa0\x82\xa2"
let v1002 = f: 2.5
let v1003[1] = s: "kept"
let v1004 = 9
cmd 86 ; 2 i : 8 ; 6 i : 1 ; 15 i : 1
cmd 86 ; 2 i : 3 ; 3 s : @v1000
cmd 86 ; 2 i : 5 ; 3 s : @v1001
cmd 86 ; 0 s : "Slot01" ; 2 i : 6 ; 3 s : v1002
cmd 86 ; 1 i : 4 ; 2 i : 9 ; 3 s : v1000[1]
cmd 86 ; 1 i : 99999
cmd 86 ; 0 s : "m"
exit 0
)";

const char kLoad[] = R"(cmd 54 ; 0 s : "slot01" ; 2 i : 3 ; 3 s : @v1000
if v1000[0] != 5 || v1000[1] != -7 || v1000[2] != 123456789012
  goto "FAIL_1"
end
cmd 54 ; 0 s : "SLOT01.SD" ; 2 i : 5 ; 3 s : @v1001
if v1001[0] != "alpha" || v1001[1] != "\x82\xa0\x82\xa2"
  goto "FAIL_2"
end
cmd 54 ; 0 s : "slot01" ; 2 i : 6 ; 3 s : v1002
if v1002 != 2.5
  goto "FAIL_3"
end
// Selectors 6 and 15: the strings of attribute 2, not the integers of attribute 1.
cmd 54 ; 0 s : "slot01" ; 2 i : 8
if v1003[1] != "kept" || v1004 != 0
  goto "FAIL_5"
end
cmd 54 ; 0 s : "m" ; 2 i : 1024
cmd 54 ; 1 i : 4 ; 2 i : 9 ; 3 s : v1000[2]
if v1000[2] != -7 || v1000[1] != -7
  goto "FAIL_4"
end
exit 0
)";

struct Outcome {
  DWORD exitCode = 0;
  std::vector<TestLogRecord> reports;
};

// Runs the game (already made) to its end: the records other than DLL
// notices, the shutdown and the layer command's record of each call.
Outcome RunSaveGame(const GameFolder& game) {
  Outcome o;
  GameResult result;
  EXPECT_TRUE(RunGameToEnd(game, RunOptions(), &result));
  o.exitCode = result.exitCode;
  o.reports = result.records.reports;
  return o;
}

// The game of kHead and body in <temp>\subfolder; null after a failure.
std::unique_ptr<GameFolder> SaveGame(const std::string& body, const std::string& subfolder = "game") {
  GameRecipe recipe;
  recipe.script = std::string(kHead) + body;
  recipe.subfolder = subfolder;
  return MakeGame(recipe);
}

TEST(FilesSaveE2E, ASecondRunLoadsWhatTheFirstSaved) {
  std::unique_ptr<GameFolder> saver = SaveGame(kSave, "saver");
  ASSERT_TRUE(saver);
  Outcome first = RunSaveGame(*saver);
  EXPECT_TRUE(first.reports.empty()) << DescribeRecords(first.reports);
  EXPECT_EQ(first.exitCode, 0u);
  std::string slot01 = ReadFileBytes(saver->dir() + "\\save\\slot01.sd");
  std::string m = ReadFileBytes(saver->dir() + "\\save\\m.sd");
  ASSERT_GT(slot01.size(), 4112u);
  ASSERT_GT(m.size(), 4112u);
  EXPECT_EQ(slot01.substr(0, 4), "KZSD");

  std::unique_ptr<GameFolder> loader = SaveGame(kLoad, "loader");
  ASSERT_TRUE(loader);
  CreateDirectoryA((loader->dir() + "\\save").c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(loader->dir() + "\\save\\slot01.sd", slot01));
  ASSERT_TRUE(WriteFileBytes(loader->dir() + "\\save\\m.sd", m));
  Outcome second = RunSaveGame(*loader);
  EXPECT_TRUE(second.reports.empty()) << DescribeRecords(second.reports);
  EXPECT_EQ(second.exitCode, 0u);
}

TEST(FilesSaveE2E, BadNamesAndEmptySlotsEndInTheirReports) {
  struct Case {
    const char* body;
    uint32_t code;
    const char* text;
  } cases[] = {
      {"cmd 86 ; 0 s : \"a/b\" ; 2 i : 1 ; 3 s : v1002\nexit 0\n", 102150, "bad name SAVE a/b"},
      {"cmd 86 ; 0 s : \"012345678901234567890123456789012\" ; 2 i : 1 ; 3 s : v1002\nexit 0\n", 102160,
       "long name SAVE 012345678901234567890123456789012"},
      {"cmd 54 ; 1 i : 17 ; 2 i : 3 ; 3 s : v1002\nexit 0\n", 102110, "no section LOAD dno 3"},
      {"cmd 86 ; 2 i : 5 ; 3 s : v1002\ncmd 86 ; 2 i : 5 ; 3 s : v1002\nexit 0\n", 102170, "twice SAVE dno 5"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<GameFolder> game = SaveGame(c.body);
    ASSERT_TRUE(game);
    Outcome o = RunSaveGame(*game);
    ASSERT_EQ(o.reports.size(), 1u) << c.text << DescribeRecords(o.reports);
    EXPECT_EQ(o.reports[0].code, c.code) << DescribeRecords(o.reports);
    EXPECT_NE(o.reports[0].text.find(c.text), std::string::npos) << DescribeRecords(o.reports);
  }
}

// Save-folder location 1: the folder lies under the application-data
// folder, outside the program folder, and every missing part of it is made.
TEST(FilesSaveE2E, LocationOneSavesUnderTheApplicationDataFolder) {
  const char* appData = getenv("APPDATA");
  ASSERT_NE(appData, nullptr);
  std::string root = std::string(appData) + "\\BRISKA_SaveData";
  std::string target = root + "\\dawnreel\\save\\loc.sd";
  DeleteFileA(target.c_str());
  std::unique_ptr<GameFolder> game = SaveGame("cmd 86 ; 0 s : \"loc\" ; 2 i : 1 ; 3 s : v1002\nexit 0\n");
  ASSERT_TRUE(game);
  std::string words(128, '\0');
  words[21 * 4] = 1;
  ASSERT_TRUE(WriteFileBytes(game->dir() + "\\kzsfs.dat", words));
  Outcome o = RunSaveGame(*game);
  EXPECT_TRUE(o.reports.empty()) << DescribeRecords(o.reports);
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_EQ(ReadFileBytes(target).substr(0, 4), "KZSD");
  EXPECT_EQ(GetFileAttributesA((game->dir() + "\\save").c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(target.c_str());
}

// The pixels of the layer section of DNO dno (after the 1680-byte record),
// with the record's width and height in front.
std::string LayerPixels(const std::string& file, uint32_t dno) {
  auto u32 = [&](size_t at) {
    return (uint8_t)file[at] | (uint8_t)file[at + 1] << 8 | (uint8_t)file[at + 2] << 16 |
           (uint32_t)(uint8_t)file[at + 3] << 24;
  };
  if (file.size() < 4112) return "";
  uint32_t at = u32(12 + 4 * dno);
  if (at == 0 || at + 16 > file.size() || file[at + 4] != 1) return "";
  uint32_t stored = u32(at + 8), size = u32(at + 12);
  std::string out(size, '\0');
  uint32_t produced = size;
  BindDirectCompression();
  if (g_ZlibUncompress((uint8_t*)out.data(), &produced, (const uint8_t*)file.data() + at + 16, stored) != 0 ||
      produced != size || size < 8 + 1680)
    return "";
  return out.substr(8 + 136, 8) + out.substr(8 + 1680);
}

// A layer loaded from a picture is saved by one run; a second run loads it
// into a layer of another size and saves that again: the same size and
// pixels come out.
TEST(FilesSaveE2E, ALayerSavedByOneRunLoadsInTheNext) {
  BmpRecipe bmp;
  bmp.width = 3, bmp.height = 2;
  bmp.values = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF010203u};
  Bytes picture = MakeBmp(bmp);
  std::unique_ptr<GameFolder> saver = SaveGame("layer name=\"bg\", file=\"pic.bmp\", z=1\n"
                                               "cmd 86 ; 0 s : \"slot01\" ; 2 i : 7 ; 4 s : \"bg\"\nexit 0\n", "saver");
  ASSERT_TRUE(saver);
  ASSERT_TRUE(WriteFileBytes(saver->dir() + "\\pic.bmp", std::string(picture.begin(), picture.end())));
  Outcome first = RunSaveGame(*saver);
  EXPECT_TRUE(first.reports.empty()) << DescribeRecords(first.reports);
  std::string saved = ReadFileBytes(saver->dir() + "\\save\\slot01.sd");
  std::string pixels = LayerPixels(saved, 7);
  ASSERT_EQ(pixels.size(), 8u + 24u);

  std::unique_ptr<GameFolder> loader = SaveGame("layer name=\"bg\", file=\"\", z=4\n"
                             "cmd 54 ; 0 s : \"slot01\" ; 2 i : 7 ; 4 s : \"bg\"\n"
                             "cmd 86 ; 0 s : \"check\" ; 2 i : 1 ; 4 s : \"bg\"\nexit 0\n", "loader");
  ASSERT_TRUE(loader);
  CreateDirectoryA((loader->dir() + "\\save").c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(loader->dir() + "\\save\\slot01.sd", saved));
  Outcome second = RunSaveGame(*loader);
  EXPECT_TRUE(second.reports.empty()) << DescribeRecords(second.reports);
  EXPECT_EQ(second.exitCode, 0u);
  EXPECT_TRUE(LayerPixels(ReadFileBytes(loader->dir() + "\\save\\check.sd"), 1) == pixels);
}

}  // namespace
