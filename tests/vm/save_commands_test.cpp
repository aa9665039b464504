// The save and load commands run in process: a layer saved by one script
// and loaded by the next comes back as a new layer of the saved size and
// pixels; emptying the blocks; and the reports of layer and kind mismatches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <zlib.h>

#include "core/file_error_text.h"
#include "core/file_system.h"
#include "core/user_settings.h"
#include "files/save_data.h"
#include "scene/layer_image.h"
#include "scene/gpu_switches.h"
#include "core/object_path.h"
#include "report_recorder.h"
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
    g_OpenFaultHook = nullptr;
    ResetVmFloor();
    ResetCoreFloor();
    ResetSceneFloor();
    FreeDataBlocks(-1);
    FreeMemorySaveSlots();
    std::filesystem::current_path(saved_);
  }
  // Starts the script; layer "bg.2" (width x height, pixels from seed) is made first when width > 0,
  // and made the capture layer when capture is set.
  // head: further table lines (error texts, errno texts) for the program.
  uint32_t Run(const std::string& body, int32_t width = 0, int32_t height = 0, uint32_t seed = 0,
               bool capture = false, const std::string& head = "") {
    KzbinProgram p;
    std::string error;
    std::string text = kHead;
    text.insert(text.find("script 0"), head);
    EXPECT_TRUE(AssembleText(text + body, &p, &error)) << error;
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
    RunFrames(10);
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

// A layer taller than any image file, in a save written by another writer
// (the bytes laid out here by hand, zlib at level 9): it loads whole.
TEST_F(SaveCommandsTest, ALayerTallerThanAnImageFileLoadsFromASaveWrittenElsewhere) {
  auto le32 = [](std::string* o, uint32_t v) {
    for (int k = 0; k < 4; ++k) o->push_back((char)(v >> (8 * k)));
  };
  struct Row {
    int32_t width, height;
  } rows[] = {{3, 8193}, {1, 70000}, {2, 9000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
    // The payload: record size, pixel bytes, the 1680-byte record with
    // only width and height set, the pixels.
    std::string payload;
    le32(&payload, 1680);
    le32(&payload, (uint32_t)(row.width * 4 * row.height));
    std::string record(1680, '\0');
    for (int k = 0; k < 4; ++k) {
      record[136 + k] = (char)(row.width >> (8 * k));
      record[140 + k] = (char)(row.height >> (8 * k));
    }
    payload += record;
    const uint32_t count = (uint32_t)row.width * (uint32_t)row.height;
    for (uint32_t k = 0; k < count; ++k) le32(&payload, 0xFF000000u | (k * 7u & 0xFFFFFFu));
    uLongf packedSize = compressBound((uLong)payload.size());
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress2((Bytef*)packed.data(), &packedSize, (const Bytef*)payload.data(), (uLong)payload.size(), 9),
              Z_OK);
    packed.resize(packedSize);
    // The file: header, offset table (DNO 7 at 4112), the one section.
    std::string file = "KZSD";
    le32(&file, 480);
    le32(&file, 1);
    le32(&file, 1024);
    for (int d = 1; d <= 1024; ++d) le32(&file, d == 7 ? 4112 : 0);
    le32(&file, 7);
    file += std::string("\x01\x01\0\0", 4);
    le32(&file, (uint32_t)packed.size());
    le32(&file, (uint32_t)payload.size());
    file += packed;
    std::filesystem::create_directories("save");
    std::ofstream("save/tall.sd", std::ios::binary).write(file.data(), (std::streamsize)file.size());

    ASSERT_EQ(Run("cmd 54 ; 0 s : \"tall\" ; 2 i : 7 ; 4 s : \"bg\" ; 5 i : 2\nexit 0\n", 1, 1, 0x900), 0u);
    LayerImage* r = LayerOf(FindObjectByPath(g_LayerTree, LayerPath().c_str(), 0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, row.width);
    EXPECT_EQ(r->height, row.height);
    ASSERT_NE(r->pixels, nullptr);
    uint32_t wrong = 0;
    for (uint32_t k = 0; k < count; ++k) wrong += r->pixels[k] != (0xFF000000u | (k * 7u & 0xFFFFFFu));
    EXPECT_EQ(wrong, 0u);
  }
}

int g_openError = 0;

// A save whose file cannot be opened names the C runtime's error number
// with the text the compiled command definitions give it; a number past
// their 37 texts shows what the shared message buffer last held, first
// the word start-up put there.
TEST_F(SaveCommandsTest, AFileErrorShowsTheTextOfTheCommandDefinitions) {
  std::string head = "error 102140 \"%s|%s|%d|%s|\"\n";
  for (int i = 0; i < 37; ++i) head += "errno \"E" + std::to_string(i) + " text\"\n";
  const std::string save = "cmd 86 ; 0 s : \"x\" ; 2 i : 1 ; 3 s : v1002\nexit 0\n";
  ASSERT_EQ(Run(save, 0, 0, 0, false, head), 0u);  // the file is there now
  SeedSharedMessageBuffer();
  ReportRecorder shown(ReportRecorder::kDialogsOnly);  // the rows' dialogs
  g_OpenFaultHook = [](const char* path) { return strstr(path, ".sd") ? g_openError : 0; };
  struct Row {
    int error;
    const char* shown;
  } rows[] = {{40, "revxileuq"}, {13, "E13 text"}, {36, "E36 text"}, {37, "E36 text"},
              {-1, "E36 text"},  {1, "E1 text"},   {1000, "E1 text"}};
  for (const Row& row : rows) {
    g_openError = row.error;
    shown.Clear();
    FreeDataBlocks(-1);  // a failed write keeps its blocks for a later one
    EXPECT_EQ(Run(save, 0, 0, 0, false, head), 102140u) << row.error;
    std::string want = "|" + std::to_string(row.error) + "|" + row.shown + "|";
    EXPECT_NE(shown.LastDialogText().find(want), std::string::npos) << shown.LastDialogText() << " wants " << want;
  }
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
