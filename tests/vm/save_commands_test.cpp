// The save and load commands run in process: a layer saved by one script
// and loaded by the next comes back as a new layer of the saved size and
// pixels; emptying the blocks; and the reports of layer and kind mismatches.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/user_settings.h"
#include "files/save_data.h"
#include "scene/layer_image.h"
#include "scene/gpu_switches.h"
#include "core/object_path.h"
#include "test_support.h"
#include "tools/common/direct_compression.h"
#include "tools/qxasm/asm.h"
#include "vm_fixture.h"

namespace {

const char kHead[] = R"(config width=320 height=240 show=1 title="save"
vars 1100
command 13 EXIT (restart 0 0)
command 54 LOAD (file 1 0) (slot 0 0) (dno 0 0) (var 1 0) (layer 1 0) (num 0 0)
command 86 SAVE (file 1 0) (slot 0 0) (dno 0 0) (var 1 0) (layer 1 0) (num 0 0) (sel 0 0)*12
command 87 FREE
command 88 EVAL (a 0 0)
decl global v1002 float = 1.5
script 0 "save.kzs"
label SYSTEM_START
)";

class SaveCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindDirectCompression();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    strcpy(g_SaveFolder, "save\\");
    FreeDataBlocks(-1);
    FreeMemorySaveSlots();
  }
  void TearDown() override {
    ShutdownScriptVM();
    ResetReports();
    DestroyObjectTrees();
    FreeDataBlocks(-1);
    FreeMemorySaveSlots();
    std::filesystem::current_path(saved_);
  }
  // Starts the script; layer "bg.2" (width x height, pixels from seed) is made first when width > 0,
  // and made the capture layer when capture is set.
  uint32_t Run(const std::string& body, int32_t width = 0, int32_t height = 0, uint32_t seed = 0,
               bool capture = false) {
    KzbinProgram p;
    std::string error;
    EXPECT_TRUE(AssembleText(std::string(kHead) + body, &p, &error)) << error;
    DestroyObjectTrees();
    EXPECT_EQ(StartProgram(p), 0);
    if (width > 0) {
      LayerImage* r = AttachNewLayerRecord(CreateObjectNode(g_LayerTree, LayerPath().c_str(), 0, 3));
      uint32_t* px = AllocPixelBuffer(nullptr, width, height, nullptr);
      for (int k = 0; k < width * height; ++k) px[k] = 0xFF000000u | (seed + (uint32_t)k);
      InstallImageBuffer(r, px, width, height);
      r->x = 40;
      r->opacity = 99;
      if (capture) g_CaptureLayer = FindObjectByPath(g_LayerTree, LayerPath().c_str(), 0);
    }
    for (int pass = 0; pass < 10 && !g_StopFlag; ++pass) {
      ++g_FrameCounter;
      RunPasses(1);
    }
    EXPECT_EQ(g_StopFlag, 1);
    return g_LastReportCode;
  }
  static std::string LayerPath() {
    char out[kObjectPathMax + 1];
    EXPECT_GE(ResolveObjectPath(out, "bg.2", g_LayerBasePath, 0), 0);
    return out;
  }
  TempDir dir_;
  std::filesystem::path saved_;
};

TEST_F(SaveCommandsTest, ALoadedLayerIsANewLayerWithTheSavedImage) {
  ASSERT_EQ(Run("cmd 86 ; 0 s : \"lay\" ; 2 i : 7 ; 4 s : \"bg\" ; 5 i : 2\nexit 0\n", 3, 2, 0x100), 0u);
  ASSERT_EQ(Run("cmd 54 ; 0 s : \"lay\" ; 2 i : 7 ; 4 s : \"bg\" ; 5 i : 2\nexit 0\n", 1, 1, 0x900), 0u);
  ObjectNode* node = FindObjectByPath(g_LayerTree, LayerPath().c_str(), 0);
  ASSERT_NE(node, nullptr);
  LayerImage* r = LayerOf(node);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 3);
  EXPECT_EQ(r->height, 2);
  EXPECT_EQ(r->x, 0);
  EXPECT_NE(r->opacity, 99);
  EXPECT_EQ(node->z, 1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r->pixels[k], 0xFF000100u + (uint32_t)k) << k;
}

// The replaced layer leaves no reference behind: as the capture layer it is
// forgotten, not left pointing at freed memory.
TEST_F(SaveCommandsTest, ALoadedLayerReplacesTheCaptureLayerCleanly) {
  ASSERT_EQ(Run("cmd 86 ; 0 s : \"lay\" ; 2 i : 7 ; 4 s : \"bg\" ; 5 i : 2\nexit 0\n", 3, 2, 0x100), 0u);
  ASSERT_EQ(Run("cmd 54 ; 0 s : \"lay\" ; 2 i : 7 ; 4 s : \"bg\" ; 5 i : 2\nexit 0\n", 1, 1, 0x900, true), 0u);
  EXPECT_EQ(g_CaptureLayer, nullptr);
}

TEST_F(SaveCommandsTest, CommandsEndInTheirReports) {
  struct Case {
    const char* what;
    const char* body;
    bool layer;
    uint32_t code;
  } cases[] = {
      {"blocks emptied, then filled again",
       "cmd 86 ; 2 i : 5 ; 3 s : v1002\ncmd 87\ncmd 86 ; 2 i : 5 ; 3 s : v1002\ncmd 88 ; 0 i : 4\nexit 0\n", false, 0},
      {"a DNO filled twice", "cmd 86 ; 2 i : 5 ; 3 s : v1002\ncmd 86 ; 2 i : 5 ; 3 s : v1002\nexit 0\n", false,
       102170},
      {"no such layer", "cmd 86 ; 2 i : 5 ; 4 s : \"nope\"\nexit 0\n", false, 101250},
      {"layer section without a layer",
       "cmd 86 ; 0 s : \"e1\" ; 2 i : 7 ; 4 s : \"bg\" ; 5 i : 2\ncmd 54 ; 0 s : \"e1\" ; 2 i : 7 ; 3 s : v1002\nexit 0\n",
       true, 108050},
      {"variable section into a layer",
       "cmd 86 ; 0 s : \"e2\" ; 2 i : 1 ; 3 s : v1002\ncmd 54 ; 0 s : \"e2\" ; 2 i : 1 ; 4 s : \"bg\" ; 5 i : 2\nexit 0\n",
       true, 108100},
      {"slot never written", "cmd 54 ; 1 i : 499 ; 2 i : 1 ; 3 s : v1002\nexit 0\n", false, 102110},
  };
  for (const Case& c : cases) {
    FreeDataBlocks(-1);
    EXPECT_EQ(Run(c.body, c.layer ? 2 : 0, 2), c.code) << c.what;
  }
}

}  // namespace
