// Direct3D drawing or CPU drawing, as the real program decides it at
// start-up and as its scripts see it (system value 113): with the E-mote
// libraries and a device of pixel shader 2.0 or later the program draws
// through Direct3D; without the libraries, or with a device whose pixel
// shaders stop below 2.0 (Wine's Direct3D told so for quelix.exe through its
// own AppDefaults setting), it draws on the CPU, the weak device announced
// by the environment-check box once and then the fall-back message.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e_runner_win.h"
#include "process_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {
const char kWineAppKey[] = "Software\\Wine\\AppDefaults\\quelix.exe\\Direct3D";
const char kWeakDeviceText[] = "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。";

// Wine's Direct3D reports at most the given pixel shader model to the
// program while it lives (read when the program loads it).
class WeakPixelShaders {
 public:
  explicit WeakPixelShaders(DWORD model) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kWineAppKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) ==
        ERROR_SUCCESS) {
      set_ = RegSetValueExA(k, "MaxShaderModelPS", 0, REG_DWORD, (const BYTE*)&model, sizeof model) == ERROR_SUCCESS;
      RegCloseKey(k);
    }
  }
  ~WeakPixelShaders() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\quelix.exe"); }
  bool set() const { return set_; }

 private:
  bool set_ = false;
};

struct DrawingRun {
  std::string label;  // the label the script went for
  std::vector<TestLogRecord> boxes;
};

void RunOnce(bool emoteLibraries, DrawingRun* out) {
  GameRecipe recipe;
  recipe.script = ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\gpu_drawing.qxa");
  std::unique_ptr<GameFolder> game = MakeGame(recipe);
  ASSERT_TRUE(game);
  if (emoteLibraries) { ASSERT_TRUE(CopyEmoteLibrariesInto(game->dir())); }
  RunOptions run;
  run.timeoutMs = 30000;
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(*game, run, &result)) << "the script did not reach its end";
  const std::vector<TestLogRecord>& records = result.records.all;
  std::vector<TestLogRecord> dialogs = result.records.Of("dialog");
  ASSERT_EQ(dialogs.size(), 1u) << DescribeRecords(records);
  size_t at = dialogs[0].text.find("no label GPU");
  ASSERT_NE(at, std::string::npos) << dialogs[0].text;
  out->label = dialogs[0].text.substr(at + 9, 4);
  for (const TestLogRecord& r : RecordsOfKind(records, "msgbox"))
    if (r.text.find(".DLL") == std::string::npos) out->boxes.push_back(r);
}
}  // namespace

TEST(GpuDrawingE2E, ScriptsSeeWhetherDirect3DDraws) {
  DrawingRun gpu;
  RunOnce(true, &gpu);
  if (HasFatalFailure()) return;
  EXPECT_EQ("GPU1", gpu.label);
  EXPECT_TRUE(gpu.boxes.empty()) << DescribeRecords(gpu.boxes);

  DrawingRun cpu;
  RunOnce(false, &cpu);
  if (HasFatalFailure()) return;
  EXPECT_EQ("GPU0", cpu.label);
  EXPECT_TRUE(cpu.boxes.empty()) << DescribeRecords(cpu.boxes);
}

TEST(GpuDrawingE2E, ADeviceBelowPixelShader2GetsTheCheckBoxOnceAndDrawsOnTheCpu) {
  WeakPixelShaders weak(1);
  ASSERT_TRUE(weak.set());
  DrawingRun run;
  RunOnce(true, &run);
  if (HasFatalFailure()) return;
  EXPECT_EQ("GPU0", run.label);
  ASSERT_EQ(run.boxes.size(), 2u) << DescribeRecords(run.boxes);
  EXPECT_EQ("環境チェック", run.boxes[0].caption);
  EXPECT_EQ(0u, run.boxes[0].text.find(kWeakDeviceText)) << run.boxes[0].text;
  EXPECT_EQ("GPU描画が出来ませんでした。CPU描画に移行します。", run.boxes[1].text);
}
