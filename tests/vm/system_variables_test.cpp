// The system variables answer what the engine holds: the command line from
// the one argument store, the start time, the OS code, the folders and
// settings switches, the desktop (not the configured screen), the window
// events and latches, the dropped files, and the joystick key codes; the
// writable ones change that same state when a script assigns them.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "core/startup_state.h"
#include "core/system_info.h"
#include "core/user_settings.h"
#include "core/window_events.h"
#include "tools/qxasm/asm.h"
#include "vm/engine_config.h"
#include "vm/system_variables.h"
#include "vm_fixture.h"

namespace {

std::string Str(uint32_t id, int64_t index) {
  char buffer[4096] = "";
  ReadSystemStringVariable(id, buffer, sizeof buffer, index);
  return buffer;
}

class SystemVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCoreFloor(); }
  void TearDown() override {
    ReplaceDroppedFiles(nullptr, 0);
    g_MaximiseEvent = g_MinimiseEvent = g_CloseEvent = g_CaptionDoubleClickEvent = 0;
    g_LastMenuChoice = 0;
    g_LastKey = g_MouseButtonLatch = 0;
    ResetVmFloor();
    ResetCoreFloor();
  }
};

TEST_F(SystemVariablesTest, ReadsWhatTheEngineHolds) {
  const char* argv[] = {"c:\\game\\quelix.exe", "alpha", "ベータ"};
  CopyArgumentSlots(3, argv);
  g_OsCode = 65;
  g_WorkingFolderReadOnly = 1;
  g_SaveLocation = 2;
  std::strcpy(g_SaveFolder, "c:\\docs\\BRISKA_SaveData\\dawnreel\\save\\");
  std::strcpy(g_AppDataFolder, "c:\\appdata");
  std::strcpy(g_PersonalFolder, "c:\\docs");
  g_UserSettings.scriptOption10 = 1;
  // The configured screen is not the desktop.
  g_EngineConfig.screenWidth = 320;
  g_EngineConfig.screenHeight = 240;
  g_DesktopWidth = 1280;
  g_DesktopHeight = 1024;
  g_DesktopDepth = 24;
  g_MaximiseEvent = 1;
  g_MinimiseEvent = 2;
  g_CloseEvent = 1;
  g_CaptionDoubleClickEvent = 3;
  g_LastMenuChoice = 30001;
  g_LastKey = 0x41;
  g_MouseButtonLatch = 4;
  g_GpuDrawing = 1;  // Direct3D drawing is active
  const uint16_t start[8] = {2026, 12, 12, 6, 18, 53, 47, 123};
  std::memcpy(g_StartTime, start, sizeof start);

  struct IntCase {
    uint32_t id;
    int64_t index;
    int64_t value;
  } cases[] = {
      {13, 0, 2},      {2, 0, 65},      {9, 0, 1},       {112, 0, 2},     {114, 0, 24},     {115, 0, 1280},
      {116, 0, 1024},  {117, 0, 1},     {118, 0, 2},     {119, 0, 1},     {120, 0, 3},      {121, 0, 1},
      {132, 0, 30001}, {145, 0, 0x41},  {146, 0, 4},     {0, 8, 2026},    {0, 9, 12},       {0, 10, 12},
      {0, 11, 6},      {0, 12, 18},     {0, 13, 53},     {0, 14, 47},     {0, 15, 123},     {0, 16, 0},
      {543, 0, 384},   {546, 1, 384 + 36 + 3}, {547, 33, 388 + 36 + 1}, {543, 16, 0},   {547, 512, 0},
      {547, -1, 0},    {113, 0, 1},
  };
  for (const IntCase& c : cases)
    EXPECT_EQ(ReadSystemIntVariable(c.id, c.index), c.value) << "v" << c.id << "[" << c.index << "]";

  // After a fall-back to CPU drawing scripts read 0 again.
  g_GpuDrawing = 0;
  EXPECT_EQ(0, ReadSystemIntVariable(113, 0));
  EXPECT_EQ(Str(12, 0), "c:\\game\\quelix.exe");
  EXPECT_EQ(Str(12, 1), "alpha");
  EXPECT_EQ(Str(12, 2), "ベータ");
  EXPECT_EQ(Str(12, 3), "");
  EXPECT_EQ(Str(105, 0), g_SaveFolder);
  EXPECT_EQ(Str(106, 0), "c:\\appdata");
  EXPECT_EQ(Str(107, 0), "c:\\docs");

  // Now, as the operating system tells it.
  uint16_t before[8], after[8];
  ReadLocalTime(before);
  int64_t year = ReadSystemIntVariable(0, 0), ms = ReadSystemIntVariable(0, 7);
  ReadLocalTime(after);
  EXPECT_TRUE(year == before[0] || year == after[0]);
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 999);
  // What the system answers this process just before and just after (an
  // emulated system's answers need not look like percentages at all).
  MemoryStatus m0, m1;
  ReadMemoryStatus(&m0);
  int64_t total = ReadSystemIntVariable(5, 0), load = ReadSystemIntVariable(6, 0), avail = ReadSystemIntVariable(7, 0);
  ReadMemoryStatus(&m1);
  EXPECT_GT(total, 0);
  EXPECT_TRUE(total == (int64_t)m0.totalPhysical || total == (int64_t)m1.totalPhysical);
  // Other processes move the figure between the reads: a little slack.
  int64_t low = std::min(m0.loadPercent, m1.loadPercent), high = std::max(m0.loadPercent, m1.loadPercent);
  int64_t slack = high / 100 + 2;
  EXPECT_GE(load, low - slack);
  EXPECT_LE(load, high + slack);
  EXPECT_GT(avail, 0);
  EXPECT_LE(avail, total);
}

// Dropped names read by index; an index not below the count is 107010.
TEST_F(SystemVariablesTest, DroppedFilesByIndex) {
  const char* names[] = {"c:\\in\\a.txt", "c:\\in\\folder\\"};
  ASSERT_EQ(ReplaceDroppedFiles(names, 2), 2u);
  EXPECT_EQ(ReadSystemIntVariable(15, 0), 2);
  EXPECT_EQ(Str(14, 0), "c:\\in\\a.txt");
  EXPECT_EQ(Str(14, 1), "c:\\in\\folder\\");
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(Str(14, 2), "");
  EXPECT_EQ(g_LastReportCode, 107010u);
  EXPECT_EQ(g_StopFlag, 1);
  ResetCoreFloor();
  EXPECT_EQ(Str(14, -1), "");
  EXPECT_EQ(g_LastReportCode, 107010u);
  ResetCoreFloor();
  ReplaceDroppedFiles(nullptr, 0);
  EXPECT_EQ(ReadSystemIntVariable(15, 0), 0);
  EXPECT_EQ(Str(14, 0), "");
  EXPECT_EQ(g_LastReportCode, 107010u);
}

// A script's assignments reach the state the window procedure keeps.
TEST_F(SystemVariablesTest, WritesTakeEffect) {
  const char* names[] = {"a", "b", "c"};
  ReplaceDroppedFiles(names, 3);
  g_MaximiseEvent = g_MinimiseEvent = g_CloseEvent = g_CaptionDoubleClickEvent = 1;
  g_LastMenuChoice = 30001;
  g_LastKey = 13;
  g_MouseButtonLatch = 2;
  const char* text =
      "config width=320 height=240\n"
      "vars 1100\n"
      "error 101150 \"read only\"\n"
      "command 13 EXIT (restart 0 0)\n"
      "decl global v15 int = 0\n"
      "decl global v117 int = 0\n"
      "decl global v118 int = 0\n"
      "decl global v119 int = 0\n"
      "decl global v120 int = 0\n"
      "decl global v132 int = 0\n"
      "decl global v145 int = 0\n"
      "decl global v146 int = 0\n"
      "script 0 \"w.kzs\"\n"
      "label SYSTEM_START\n"
      "let v15 = 1\n"
      "let v117 = 0\n"
      "let v118 = 0x102\n"
      "let v119 = 0\n"
      "let v120 = 4\n"
      "let v132 = 0x100000000\n"
      "let v145 = 0\n"
      "let v146 = 0\n"
      "exit 0\n";
  ASSERT_NO_FATAL_FAILURE(StartScriptText(text));
  RunPasses(3);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(DroppedFileCount(), 1u);
  EXPECT_EQ(Str(14, 0), "a");
  EXPECT_EQ(g_MaximiseEvent, 0);
  EXPECT_EQ(g_MinimiseEvent, 2);  // the low byte
  EXPECT_EQ(g_CloseEvent, 0);
  EXPECT_EQ(g_CaptionDoubleClickEvent, 4);
  EXPECT_EQ(g_LastMenuChoice, 0x100000000ull);
  EXPECT_EQ(g_LastKey, 0);
  EXPECT_EQ(g_MouseButtonLatch, 0);
  // A count above the list's changes nothing.
  EXPECT_EQ(SetDroppedFileCount(5), 1u);
  EXPECT_EQ(SetDroppedFileCount(-1), 1u);
  EXPECT_EQ(SetDroppedFileCount(0), 0u);
}

}  // namespace
