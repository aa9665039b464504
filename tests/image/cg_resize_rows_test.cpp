// The CG command's resize and rotation rows run by the script machine:
// which method a row's value selects, which area (whole pixels, or the
// hundredths that replace them) and target the operation gets, which layer
// receives the result, and wild values that must neither wrap nor crash.
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "core/error_report.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "scene/layer_image.h"
#include "image/resize_methods.h"
#include "image/rotation.h"
#include "scene/object_tree.h"
#include "scene/scalers.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm/vm_fixture.h"
#include "recording_hosts.h"

namespace {

const char kPrelude[] = R"(config width=640 height=480
vars 1100
error 101000 "%s: %s %lld not in %d..%d"
error 101282 "%s: %s takes no area"
command 13 EXIT (restart 0 0)
script 0 "main.kzs"
label SYSTEM_START
)";


class CgResizeRowsTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  void SetUp() override {
    g_ScreenGeometry.logicalWidth = 640;
    g_ScreenGeometry.logicalHeight = 480;
  }
  void TearDown() override {
    ResetVmFloor();
    ResetSceneFloor();
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    ResetCoreFloor();
  }
  // "a": 20 x 10 random opaque pixels; its pixels before the command.
  std::vector<uint32_t> before_;
  void Run(const std::string& args) {
    ASSERT_NO_FATAL_FAILURE(StartScriptText(std::string(kPrelude) + "cg layer=\"a\", " + args + "\nexit 0\n"));
    ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/a", 0, 5);
    LayerImage* r = AttachNewLayerRecord(node);
    uint32_t* b = AllocPixelBuffer(nullptr, 20, 10, "a");
    std::mt19937 rng(17);
    for (int i = 0; i < 200; ++i) b[i] = rng() | 0xFF000000u;
    b[200] = 0;  // the spare row
    InstallImageBuffer(r, b, 20, 10);
    before_.assign(b, b + 221);
    reports_.Clear();
    ASSERT_NO_FATAL_FAILURE(RunScriptToEnd(20, true));
  }
};

typedef std::function<void(const std::vector<uint32_t>& src, std::vector<uint32_t>& out)> Expect;

TEST_F(CgResizeRowsTest, RowsSelectMethodAreaAndTarget) {
  struct Case {
    const char* args;
    const char* target;  // the layer that receives the result
    int32_t w, h;
    Expect expect;
  } cases[] = {
      {"resize=1, width=7, height=4", "W0/a", 7, 4,
       [](auto& s, auto& o) { StretchImageThreaded(o.data(), s.data(), 0, 0, 19, 9, 0, 0, 20, 10, 7, 4); }},
      // Hundredths replace the whole-pixel area and target where present.
      {"resize3=1, x0=5, x0h=150, y1h=650, widthh=900, height=4", "W0/a", 9, 4,
       [](auto& s, auto& o) { ResizeBicubic(o.data(), s.data(), 1, 0, 19, 6, 20, 10, 9, 4); }},
      // The resize area is not clamped: left of the image stays empty.
      {"resize4=1, x0=-4, width=12, height=5", "W0/a", 12, 5,
       [](auto& s, auto& o) {
         ResizeInterpolateThreaded(o.data(), s.data(), -400, 0, 1900, 900, 20, 10, 1200, 500);
       }},
      {"resize5=1, layer1=\"b\", width=6, height=3", "W0/b", 6, 3,
       [](auto& s, auto& o) { ResampleLanczos(o.data(), s.data(), 0, 0, 0, 0, 20, 10, 6, 3); }},
      // 30 + 0 and a value that would wrap past 32 bits name no method.
      {"resize3=0, width=3, height=2", "W0/a", 3, 2, [](auto&, auto& o) { o.assign(6, 0); }},
      {"resize2=2147483647, width=3, height=2", "W0/a", 3, 2, [](auto&, auto& o) { o.assign(6, 0); }},
      {"rotate=1, p=-90", "W0/a", 20, 10,
       [](auto& s, auto& o) { RotateImageMethod11(o.data(), s.data(), 20, 10, 20, 10, 270); }},
      {"rotate=2, layer1=\"b\", p=30", "W0/b", 20, 10,
       [](auto& s, auto& o) { RotateImageMethod12(o.data(), s.data(), 20, 10, 20, 10, 30); }},
      {"rotate=2147483647, p=30", "W0/a", 20, 10, [](auto&, auto& o) { o.assign(200, 0); }},
      {"rotatesmooth=7, p=-2147483648", "W0/a", 20, 10,
       [](auto& s, auto& o) { TransformImageKernel(o.data(), s.data(), 20, 10, 20, 10, INT32_MIN); }},
      // Far-off areas in hundredths: nothing of the image is reached.
      {"resize4=1, x0h=-2147483648, y0h=2147483647, x1h=2147483647, y1h=-2147483648, widthh=500, heighth=300",
       "W0/a", 5, 3, [](auto&, auto& o) { o.assign(15, 0); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    ASSERT_NO_FATAL_FAILURE(Run(k.args));
    EXPECT_TRUE(reports_.Codes().empty());
    const LayerImage* t = LayerOf(FindObjectByPath(g_LayerTree, k.target, 0));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width, k.w);
    ASSERT_EQ(t->height, k.h);
    std::vector<uint32_t> expected((size_t)k.w * k.h, 0);
    k.expect(before_, expected);
    EXPECT_EQ(std::vector<uint32_t>(t->pixels, t->pixels + (size_t)k.w * k.h), expected);
    ShutdownScriptVM();
    DestroyObjectTrees();
    ResetCoreFloor();
  }
}

}  // namespace
