// The CG command run by the script machine over assembled scripts: which
// row of the test order runs, which error each check gives, which layers
// are created, the area clamp, text drawn into a layer and the swap.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "core/startup_state.h"
#include "image/cg_command.h"
#include "image/layer_image.h"
#include "scene/span_kernels.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"
#include "test_support.h"
#include "text/text_slots.h"
#include "tools/qxasm/asm.h"
#include "vm/vm_fixture.h"

namespace {

const char kPrelude[] = R"(config width=640 height=480
vars 1100
error 101000 "%s: %s %lld not in %d..%d"
error 101230 "%s: no layer %s"
error 101281 "%s: %s takes no area"
error 101282 "%s: %s takes no area"
error 101283 "%s: %s takes no area"
error 101284 "%s: %s takes no area"
error 101291 "%s: %s is a group"
error 101296 "%s: %s needs a second layer"
error 101297 "%s: %s needs a second layer"
error 101298 "%s: %s needs a second layer"
error 100242 "blank in %s"
error 900050 "not built"
command 13 EXIT (restart 0 0)
command 14 ERRSW (a 0 0)*124
script 0 "main.kzs"
label SYSTEM_START
)";

std::vector<uint32_t> g_codes;
std::vector<int> g_drawnLengths;
std::vector<uint8_t> g_fakeBits;

// A rasteriser that inks the cell's top-left pixel of every character.
int FakeDraw(const char*, int length, int32_t, int32_t, int32_t, int32_t, int32_t side) {
  g_drawnLengths.push_back(length);
  g_fakeBits.assign((size_t)side * side / 8, 0xFF);
  for (int y = 0; y < 4; ++y) g_fakeBits[(size_t)y * (side / 8)] = 0x0F;
  FontSlots[g_CurrentTextSlot].bits = g_fakeBits.data();
  FontSlots[g_CurrentTextSlot].side = side;
  return 0;
}

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class CgCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_codes.clear();
    g_drawnLengths.clear();
    g_ErrorDialogPresenter = [](const char*, const char*, uint32_t code) { g_codes.push_back(code); };
    g_MessageBoxPresenter = [](const char*, const char*, uint32_t) { return 1; };
    g_ConfiguredWidth = 640;
    g_ConfiguredHeight = 480;
  }
  void TearDown() override {
    ShutdownScriptVM();
    g_GlyphDrawHook = nullptr;
    for (FontSlot& s : FontSlots) s.bits = nullptr;
    FreeFontList();
    DestroyObjectTrees();
    g_ConfiguredWidth = g_ConfiguredHeight = 0;
    g_ErrorDialogPresenter = nullptr;
    g_MessageBoxPresenter = nullptr;
    ResetReports();
  }
  // A w x h opaque layer of one colour under the layer root.
  static ObjectNode* MakeLayer(const char* path, int32_t w, int32_t h, uint32_t colour, int64_t z = 5) {
    ObjectNode* node = CreateObjectNode(g_LayerTree, path, 0, z);
    LayerImage* r = AttachNewLayerRecord(node);
    uint32_t* buffer = AllocPixelBuffer(nullptr, w, h, path);
    for (int32_t i = 0; i < w * h; ++i) buffer[i] = colour;
    InstallImageBuffer(r, buffer, w, h);
    ResetRecordDirtyState(r);
    ResetRecordDirtyState(Window());
    return node;
  }
  // Window 0's layer group, where the layers' dirty areas gather.
  static LayerImage* Window() { return LayerOf(FindObjectByPath(g_LayerTree, "W0", 1)); }
  // The fonts and the fake rasteriser; slot 3 draws 4 x 4 white cells.
  static void UseFakeFonts() {
    InitTextTables();
    const char* names[] = {"DejaVu Sans"};
    const uint8_t jp[] = {1}, pitch[] = {1};
    ASSERT_EQ(SetFontList(1, names, jp, pitch), 0);
    for (TextSlot& t : TextSlots) t.fontIndex = 0;
    TextSlot& s = TextSlots[3];
    s.size = s.cellHeight = 4;
    s.colourA = 0xFFFFFF;
    s.colourB = -1;
    s.antiAlias = 1;
    s.blend = 1;
    s.gradientType = s.orientation = 0;
    s.bold = 0;
    g_GlyphDrawHook = FakeDraw;
  }
  // Assembles the body behind the prelude, runs the set-up on the fresh
  // trees, then runs until the script exits or a fatal report stops it.
  void Run(const std::string& body, const std::function<void()>& before = nullptr) {
    KzbinProgram p;
    std::string error;
    ASSERT_TRUE(AssembleText(kPrelude + body + "\nexit 0\n", &p, &error)) << error;
    ASSERT_EQ(StartProgram(p), 0);
    g_codes.clear();
    if (before) before();
    for (int pass = 0; pass < 20 && !g_StopFlag; ++pass) {
      ++g_FrameCounter;
      RunPasses(1);
    }
    ASSERT_EQ(g_StopFlag, 1) << "the script did not end";
  }
  static ObjectNode* Node(const char* path) { return FindObjectByPath(g_LayerTree, path, 0); }
  static LayerImage* L(const char* path) { return LayerOf(Node(path)); }
  static uint32_t FirstCode() { return g_codes.empty() ? 0 : g_codes[0]; }
};

// One instruction over a 20 x 10 layer "a": the code it reports (0 none)
// and whether the named second layer exists afterwards.
TEST_F(CgCommandTest, TestOrderAndChecks) {
  struct Case {
    const char* args;
    uint32_t code;
  } cases[] = {
      // Brightness comes before the mirror: its range passes, the mirror's would not.
      {"brightness=1, mirror=1, p=5", kCgNotBuiltCode},
      {"mirror=1, p=5", 101000},
      {"brightness=1, p=-1", 101000},  // compares as 4294967295
      {"brightness=1, p=256", kCgNotBuiltCode},
      {"brightness=1, p=257", 101000},
      {"saturation=1, p=16777215", 101000},
      {"balance=1, p=16777215", kCgNotBuiltCode},
      {"sepia=1, p=16777216", 101000},
      {"flip=1, p=1", kCgNotBuiltCode},
      {"negative=1, p=2", 101000},
      // A resize comes before any effect and checks its target size.
      {"resize=1, brightness=1, width=0, height=5", 101000},
      {"resize=1, width=8192, height=1", 0},
      {"resize2=1, width=8193, height=1", 101000},
      {"resize5=1, width=5, height=0", 101000},
      {"resize3=1, widthh=100, heighth=99", 101000},
      {"resize4=1, widthh=100, heighth=100", 0},
      // The rows that refuse an area, whatever its values.
      {"rotate=1, x1=5", 101282},
      {"rotatesmooth=1, y0=0", 101282},
      {"rotate=1", 0},
      {"mosaic=1, x0=0", 101283},
      {"mosaic=1, p=300, x0=0", 101000},
      {"scatter=1, y1=3", 101284},
      {"wave=1, p=-5", kCgNotBuiltCode},
      // The rows that need a second layer.
      {"over=1", 101298},
      {"overboth=1", 101298},
      {"crossfade=1", 101298},
      {"noop=1", 101298},
      {"differ=1", 101298},
      {"same=1", 101298},
      {"copyprops=1", 101296},
      {"copy=1", 101296},
      {"swap=1", 101297},
      {"swap2=1, x0=1", 101281},
      {"noop=1, layer1=\"b\"", 0},
      {"over=1, layer1=\"b\"", 0},
      {"overboth=1, layer1=\"b\", x0=-99999999999", 0},
      {"trim=1, p=16", 101000},
      {"trim=1, p=15", kCgNotBuiltCode},
      {"margins=1", kCgNotBuiltCode},
      // Direct3D is never on here: nothing to upload or capture.
      {"upload=1", 0},
      {"capture=1, layer1=\"b\"", 0},
      {"font=2", 0},
      {"", 0},
      // A text row without its text ends the call without a report.
      {"drawtext=1", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    Run(std::string("cg layer=\"a\"") + (k.args[0] ? ", " : "") + k.args,
        [] { MakeLayer("W0/a", 20, 10, kBlack); });
    EXPECT_EQ(FirstCode(), k.code);
    EXPECT_LE(g_codes.size(), 1u);
    // No row here sets a slot and reaches an operation: slot 0 is current.
    EXPECT_EQ(g_CurrentTextSlot, 0);
    ShutdownScriptVM();
    DestroyObjectTrees();
    ResetReports();
    g_codes.clear();
  }
}

// Layers 1..3 are made before the checks run: blank, z 1, marked dirty.
TEST_F(CgCommandTest, FurtherLayersAreCreatedBeforeTheChecks) {
  Run("cg layer=\"a\", layer1=\"b\", layer3=\"d\", number3=-3, brightness=1, p=300",
      [] { MakeLayer("W0/a", 20, 10, kBlack); });
  EXPECT_EQ(FirstCode(), 101000u);
  for (const char* path : {"W0/b", "W0/d.-3"}) {
    SCOPED_TRACE(path);
    ObjectNode* node = Node(path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->z, 1);
    EXPECT_EQ(LayerOf(node)->width, 1);
  }
  // Each was marked: window 0 is dirty at their place (0, 0).
  ASSERT_EQ(Window()->hasDirty, 1);
  EXPECT_EQ(Window()->dirtyRect.x0, 0);
  EXPECT_EQ(Window()->dirtyRect.x1, 0);
  // The gap (layer 2 without a path) names no layer of its own.
  EXPECT_EQ(Node("W0/c"), nullptr);
  EXPECT_EQ(L("W0/a")->pixels[0], kBlack);
}

TEST_F(CgCommandTest, MissingLayerZeroDoesNothing) {
  Run("cg layer=\"none\", layer1=\"b\", brightness=1, p=999");
  EXPECT_TRUE(g_codes.empty());
  EXPECT_EQ(Node("W0/none"), nullptr);
  EXPECT_EQ(Node("W0/b"), nullptr);
}

TEST_F(CgCommandTest, GroupAsFurtherLayerIsRefused) {
  Run("cg layer=\"a\", layer1=\"g/\", noop=1", [] { MakeLayer("W0/a", 20, 10, kBlack); });
  EXPECT_EQ(FirstCode(), 101291u);
}

// Text of two double-byte characters in slot 3: two cells side by side at
// the pen, the layer dirty over them, and slot 0 current afterwards.
TEST_F(CgCommandTest, TextIsDrawnIntoTheLayer) {
  Run("cg layer=\"a\", font=3, drawtext=1, text=\"あい\", x0=2, y0=3", [] {
    MakeLayer("W0/a", 20, 10, kBlack);
    UseFakeFonts();
  });
  EXPECT_TRUE(g_codes.empty());
  ASSERT_EQ(g_drawnLengths, (std::vector<int>{2, 2}));
  const LayerImage* r = L("W0/a");
  std::vector<int> inked;
  for (int i = 0; i < 200; ++i)
    if (r->pixels[i] == kWhite) inked.push_back(i);
  EXPECT_EQ(inked, (std::vector<int>{3 * 20 + 2, 3 * 20 + 6}));
  // The layer sits at (0, 0) in window 0.
  ASSERT_EQ(Window()->hasDirty, 1);
  EXPECT_LE(Window()->dirtyRect.x0, 2);
  EXPECT_GE(Window()->dirtyRect.x1, 6);
  EXPECT_LE(Window()->dirtyRect.y0, 3);
  EXPECT_EQ(g_CurrentTextSlot, 0);
}

// The pen starts at the clamped area corner unless an argument that keeps
// the area unclamped is present too; then a cell that does not fit whole is
// not drawn.
TEST_F(CgCommandTest, AreaClampDecidesThePen) {
  struct Case {
    const char* args;
    int inkedAt;  // -1: nothing drawn
    uint32_t code;
  } cases[] = {
      {"x0=-5, y0=-5", 0, 0},
      {"x0=100, y0=2", -1, 0},  // clamped to 19: the cell does not fit
      {"x0=-5, y0=2, noop=1, layer1=\"b\"", -1, 0},
      {"x0=3, y0=2, noop=1, layer1=\"b\"", 2 * 20 + 3, 0},
      // The trim runs (and is refused), not the margins: the area is clamped.
      {"x0=-5, y0=2, trim=1, margins=1", 2 * 20, kCgNotBuiltCode},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    Run(std::string("cg layer=\"a\", font=3, drawtext=1, text=\"A\", ") + k.args, [] {
      MakeLayer("W0/a", 20, 10, kBlack);
      UseFakeFonts();
    });
    EXPECT_EQ(FirstCode(), k.code);
    const LayerImage* r = L("W0/a");
    std::vector<int> inked;
    for (int i = 0; i < 200; ++i)
      if (r->pixels[i] == kWhite) inked.push_back(i);
    EXPECT_EQ(inked, k.inkedAt < 0 ? std::vector<int>{} : std::vector<int>{k.inkedAt});
    ShutdownScriptVM();
    g_GlyphDrawHook = nullptr;
    FreeFontList();
    DestroyObjectTrees();
  }
}

// The text row goes on testing: an operation after it still runs, and the
// slot set by the font row stays then.
TEST_F(CgCommandTest, TextThenSwap) {
  Run("cg layer=\"a\", layer1=\"b\", font=3, drawtext=1, text=\"A\", swap=1", [] {
    ObjectNode* a = MakeLayer("W0/a", 20, 10, kBlack, 5);
    ObjectNode* b = MakeLayer("W0/b", 8, 8, 0xFF00FF00u, 7);
    LayerOf(a)->x = 11;
    LayerOf(b)->x = 22;
    UseFakeFonts();
  });
  EXPECT_TRUE(g_codes.empty());
  // The names are exchanged: "a" is now the green layer at a's old place.
  const LayerImage* a = L("W0/a");
  const LayerImage* b = L("W0/b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->width, 8);
  EXPECT_EQ(a->x, 11);
  EXPECT_EQ(Node("W0/a")->z, 5);
  EXPECT_EQ(b->width, 20);
  EXPECT_EQ(b->x, 22);
  EXPECT_EQ(Node("W0/b")->z, 7);
  EXPECT_EQ(b->pixels[0], kWhite);  // the text went into the old "a"
  EXPECT_EQ(g_CurrentTextSlot, 3);
  SetCurrentFontSlot(0);
}

// Layer 0 (5 x 4, half-transparent colours) over layer 1 (7 x 6, opaque)
// at many placements, against a naive per-pixel mapping through the same
// kernels: only the overlap changes, read and written with each layer's own
// stride, and layer 1 becomes transparent-capable.
TEST_F(CgCommandTest, DrawingOverMatchesPerPixelMapping) {
  struct Placement {
    int x, y;
  } placements[] = {{0, 0}, {2, 3}, {-3, -2}, {5, -1}, {6, 5}, {-4, 4}, {7, 0}, {0, -4}, {-100000, 3}};
  struct Op {
    const char* key;
    int opacity0, opacity1;
  } ops[] = {{"over", 256, 256}, {"over", 100, 256}, {"over", 0, 256},
             {"overboth", 256, 90}, {"overboth", 77, 200}, {"overboth", 0, 256}};
  auto source = [](int x, int y) { return (uint32_t)(0x40 + 0x20 * ((x + y) % 5)) << 24 | (uint32_t)(x * 40) << 16 | (uint32_t)(y * 60) << 8 | 0x33u; };
  auto dest = [](int x, int y) { return 0xFF000000u | (uint32_t)(y * 30) << 16 | (uint32_t)(x * 20) << 8 | 0xC0u; };
  for (const Op& op : ops)
    for (const Placement& at : placements) {
      SCOPED_TRACE(std::string(op.key) + " " + std::to_string(at.x) + "," + std::to_string(at.y) + " opacity " +
                   std::to_string(op.opacity0));
      Run(std::string("cg layer=\"a\", layer1=\"b\", ") + op.key + "=1, x0=" + std::to_string(at.x) +
              ", y0=" + std::to_string(at.y),
          [&] {
            LayerImage* a = LayerOf(MakeLayer("W0/a", 5, 4, 0));
            LayerImage* b = LayerOf(MakeLayer("W0/b", 7, 6, 0));
            for (int y = 0; y < 4; ++y)
              for (int x = 0; x < 5; ++x) a->ownedBuffer[y * 5 + x] = source(x, y);
            for (int y = 0; y < 6; ++y)
              for (int x = 0; x < 7; ++x) b->ownedBuffer[y * 7 + x] = dest(x, y);
            a->opacity = (int16_t)op.opacity0;
            b->opacity = (int16_t)op.opacity1;
            b->hasTransparency = 0;
          });
      EXPECT_TRUE(g_codes.empty());
      const LayerImage* b = L("W0/b");
      bool over = std::string(op.key) == "over";
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
          uint32_t want = dest(x, y);
          int sx = x - at.x, sy = y - at.y;
          bool inside = sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
          if (inside && !(over && op.opacity0 == 0)) {
            uint32_t s = source(sx, sy);
            uint8_t* d = (uint8_t*)&want;
            const uint8_t* sp = (const uint8_t*)&s;
            const SpanKernelTable& k = PlainSpanKernels();
            if (over && op.opacity0 == 256) k.over(d, sp, 4);
            else if (over) k.overOpacity(d, sp, op.opacity0, 4);
            else if (op.opacity0 == 256) k.fadeOver(d, sp, op.opacity1, 4);
            else k.fadeOverOpacity(d, sp, op.opacity1, op.opacity0, 4);
          }
          ASSERT_EQ(b->ownedBuffer[y * 7 + x], want) << x << "," << y;
        }
      EXPECT_EQ(b->hasTransparency, over && op.opacity0 == 0 ? 0 : 1);
      ShutdownScriptVM();
      DestroyObjectTrees();
    }
}

// A second layer that was just created, or one with a size but no pixel
// buffer, is left alone rather than written through null.
TEST_F(CgCommandTest, DrawingOverLayersWithoutPixels) {
  Run("cg layer=\"a\", layer1=\"b\", over=1\ncg layer=\"a\", layer1=\"c\", overboth=1", [] {
    MakeLayer("W0/a", 3, 3, 0xFF123456u);
    LayerImage* c = AttachNewLayerRecord(CreateObjectNode(g_LayerTree, "W0/c", 0, 3));
    c->width = c->height = c->bufferWidth = c->bufferHeight = 3;
  });
  EXPECT_TRUE(g_codes.empty());
  EXPECT_EQ(L("W0/b")->ownedBuffer, nullptr);
  EXPECT_EQ(L("W0/c")->ownedBuffer, nullptr);
  EXPECT_EQ(L("W0/a")->ownedBuffer[0], 0xFF123456u);
}

}  // namespace
