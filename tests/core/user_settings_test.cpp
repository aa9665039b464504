// The player's settings files: words to settings, short and missing files,
// and the four save-folder choices.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/engine_globals.h"
#include "core/sjis.h"
#include "core/user_settings.h"
#include "test_support.h"

namespace {
// Builds the image of a settings file: 32 little-endian words, zero unless listed, cut to the
// given number of bytes. The pair {7, 3} puts a byte of 3 at offset 28. Indexes must stay below
// 32, as the write is not checked.
std::string Words(std::initializer_list<std::pair<int, uint32_t>> set, size_t bytes = 128) {
  std::string out(128, '\0');
  for (auto [i, v] : set)
    for (int b = 0; b < 4; ++b) out[4 * i + b] = (char)(v >> (8 * b));
  return out.substr(0, bytes);
}

// The settings and folders are engine globals shared by the tests, so they are reset on both sides
// of each test.
struct SettingsFixture : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    ResetUserSettings();
    // As start-up leaves it, without a separator at the end: the readers add a backslash.
    CopySjis(g_ProgramFolder, sizeof g_ProgramFolder, dir.path().c_str());
    CopySjis(g_AppDataFolder, sizeof g_AppDataFolder, "C:\\AppData");
    CopySjis(g_PersonalFolder, sizeof g_PersonalFolder, "C:\\Docs");
  }
  void TearDown() override {
    ResetUserSettings();
    // Emptied so that later code does not go on looking in this test's folder.
    g_ProgramFolder[0] = 0;
  }
  // Where the engine path "<program folder>\NAME" is on this disk.
  std::string File(const char* name) { return dir.path() + "/" + name; }
};
}  // namespace

TEST_F(SettingsFixture, MissingFileKeepsDefaults) {
  // A missing file is not an error: the call still returns 0 and the values set by the reset
  // stand. That differs from a file of zeros, where word 4 gives 1 worker instead of 4.
  EXPECT_EQ(0, ReadUserConfig());
  const UserSettings& s = g_UserSettings;
  EXPECT_EQ(1, s.sseAllowed);
  EXPECT_EQ(1, s.sse2Allowed);
  EXPECT_EQ(4, s.maxDrawingWorkers);
  EXPECT_EQ(1, s.scalingMode);
  EXPECT_EQ(0, s.displayModeSearch);
  EXPECT_EQ(0u, s.tileCapWidth) << "no caps without the file";
}

TEST_F(SettingsFixture, WordsToSettings) {
  struct Case {
    std::string bytes;
    void (*check)(const UserSettings&);
  } cases[] = {
      {Words({{4, 0}, {7, 3}, {8, 3}}),
       [](const UserSettings& s) {
         EXPECT_EQ(1, s.maxDrawingWorkers);
         EXPECT_EQ(0, s.scalingMode);
         EXPECT_EQ(0, s.filterMode);
         EXPECT_EQ(0, s.smoothScaling);
         EXPECT_EQ(1, s.gpuDrawingOff);
         EXPECT_EQ(512u, s.tileCapWidth);
         EXPECT_EQ(256u, s.tileCapHeight);
       }},
      {Words({{4, 7}, {7, 1}, {8, 1}, {2, 0}, {3, 5}, {22, 1}, {9, 1}}),
       [](const UserSettings& s) {
         // Word 4 stays within 1 to 4 workers: 7 gives 4 here, and 0 gave 1 in the case before.
         EXPECT_EQ(4, s.maxDrawingWorkers);
         EXPECT_EQ(2, s.scalingMode);
         EXPECT_EQ(2, s.filterMode);
         EXPECT_EQ(1, s.smoothScaling);
         EXPECT_EQ(0, s.gpuDrawingOff);
         EXPECT_EQ(0, s.sseAllowed);
         EXPECT_EQ(1, s.sse2Allowed) << "5 is not a value of the switch";
         EXPECT_EQ(1, s.compositionOff);
         EXPECT_EQ(1, s.captionDoubleClickSwitch);
       }},
      // A short file fills the words present; the rest read as 0.
      {Words({{2, 0}, {8, 2}}, 36),
       [](const UserSettings& s) {
         // 36 bytes hold words 0 to 8, so word 8, at offset 32, is the last one present; word 14
         // would start at offset 56.
         EXPECT_EQ(0, s.sseAllowed);
         EXPECT_EQ(1, s.gpuDrawingOff);
         EXPECT_EQ(1, s.filterMode);
         EXPECT_EQ(1, s.maxDrawingWorkers) << "word 4 read as 0";
         EXPECT_EQ(0, s.movieRendererSwitch) << "word 0 read as 0";
         EXPECT_EQ(0, s.ditherTextures) << "word 14 beyond the file, read as 0";
       }},
  };
  for (const Case& c : cases) {
    // A value that is not accepted leaves its setting untouched, so without this reset the result
    // of the previous case would show through.
    ResetUserSettings();
    // The write must succeed, because reading a missing file also returns 0 and the checks would
    // then see only defaults.
    ASSERT_TRUE(WriteFileBytes(File("kzcfg.dat"), c.bytes));
    EXPECT_EQ(0, ReadUserConfig());
    c.check(g_UserSettings);
  }
}

TEST_F(SettingsFixture, SaveFolderChoices) {
  struct Case {
    uint32_t word21;
    const char* folder;
  } cases[] = {
      {0, "save\\"},
      {1, "C:\\AppData\\BRISKA_SaveData\\dawnreel\\save\\"},
      {2, "C:\\Docs\\BRISKA_SaveData\\dawnreel\\save\\"},
      {3, "C:\\Docs\\My Games\\BRISKA_SaveData\\dawnreel\\save\\"},
  };
  for (const Case& c : cases) {
    ResetUserSettings();
    ASSERT_TRUE(WriteFileBytes(File("kzsfs.dat"), Words({{21, c.word21}})));
    SetupSaveFolder();
    EXPECT_EQ(c.word21, g_SaveLocation);
    EXPECT_STREQ(c.folder, g_SaveFolder);
  }
  // An unknown value keeps the location; a missing file keeps the default.
  ASSERT_TRUE(WriteFileBytes(File("kzsfs.dat"), Words({{21, 4}})));
  // There is no reset before this call on purpose: the location is still 3 from the last case,
  // which shows that the value 4 changes nothing.
  SetupSaveFolder();
  EXPECT_EQ(3, g_SaveLocation);
  ResetUserSettings();
  // The file has to go as well as the settings: its 4 would also leave the default in place, and
  // the missing file would not be tested.
  std::remove(File("kzsfs.dat").c_str());
  SetupSaveFolder();
  EXPECT_STREQ("save\\", g_SaveFolder);
}
