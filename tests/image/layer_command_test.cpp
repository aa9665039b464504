// The layer command run by the script machine over assembled scripts:
// every argument id with each operator, creation by name and number, files,
// canvases, group canvases, sharing, masks, and each refusal.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "files/file_locator.h"
#include "image/layer_command.h"
#include "scene/layer_image.h"
#include "vm/value_ops.h"
#include "scene/blend_tables.h"
#include "scene/dirty_regions.h"
#include "scene/gpu_switches.h"
#include "test_support.h"
#include "tools/common/image_writers.h"
#include "tools/qxasm/asm.h"
#include "vm/vm_fixture.h"
#include "recording_hosts.h"

namespace {

const char kPrelude[] = R"(config width=640 height=480
vars 1100
error 101230 "%s: no layer %s"
error 100240 "%s: no z order"
error 101250 "%s: no layer %s to share"
error 101280 "%s: file or share for a group"
error 100243 "%s: canvas needs width and height"
error 100242 "blank in %s"
error 100030 "%s: not an image %s"
command 13 EXIT (restart 0 0)
command 14 ERRSW (a 0 0)*124
command 53 LET
command 104 WAIT (frames 0 0) (ms 0 0)
decl global v1000 int[4] = 0
script 0 "main.kzs"
label SYSTEM_START
)";


class LayerCommandTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  void SetUp() override {
    g_ScreenGeometry.logicalWidth = 640;
    g_ScreenGeometry.logicalHeight = 480;
    // Group canvases are recomposed by the compositor, which blends with
    // the tables start-up builds.
    BuildSignedProductTables();
    BuildBlendTables();
    // Images come from memory group 0; no loose file is ever found.
    ClearMemoryGroups();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    const uint8_t order[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    memcpy(g_ImageExtensionOrder, order, 8);
    g_LooseFilesFirstUnpacked = g_LooseFilesFirstPacked = 0;
    g_PackedMode = g_InsideProgramMode = 0;
  }
  void TearDown() override {
    ResetVmFloor();
    ResetSceneFloor();
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    g_CaptureLayer = nullptr;
    ClearMemoryGroups();
    std::filesystem::current_path(saved_);
    ResetCoreFloor();
  }

  static void Keep(const std::string& name, const std::vector<uint8_t>& bytes, uint8_t type) {
    MemoryGroup& g = g_MemoryGroups[0];
    int i = g.count++;
    g.names[i] = (char*)calloc(kMemoryGroupNameSize, 1);
    strcpy(g.names[i], name.c_str());
    g.data[i] = (uint8_t*)malloc(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) memcpy(g.data[i], bytes.data(), bytes.size());
    g.sizes[i] = (uint32_t)bytes.size();
    g.types[i] = type;
  }
  // Every "img_W_H_R.bmp" the script names: a W x H opaque 24-bit BMP whose
  // pixel (x, y) is 0xFFRRyyxx; "bad.bmp" holds a sound, not an image.
  static void KeepImages(const std::string& body) {
    std::vector<std::string> kept;
    for (size_t at = body.find("img_"); at != std::string::npos; at = body.find("img_", at + 1)) {
      int w = 0, h = 0, red = 0, used = 0;
      if (sscanf(body.c_str() + at, "img_%d_%d_%d.bmp%n", &w, &h, &red, &used) != 3 || used == 0) continue;
      std::string name = body.substr(at, (size_t)used);
      if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
      kept.push_back(name);
      BmpRecipe shape;
      shape.width = w;
      shape.height = h;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shape.values.push_back(0xFF000000u | (uint32_t)red << 16 | (uint32_t)y << 8 | (uint32_t)x);
      Keep(name, MakeBmp(shape), kFileTypeBmp);
    }
    Keep("bad.bmp", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, kFileTypeWav);
  }

  // Assembles the body behind the prelude and starts the machine on it;
  // before runs the C++ set-up that needs the fresh trees.
  void Start(const std::string& body, const std::function<void()>& before = nullptr) {
    ASSERT_NO_FATAL_FAILURE(StartScriptText(kPrelude + body + "\nexit 0\n"));
    reports_.Clear();
    ClearMemoryGroups();
    KeepImages(body);
    if (before) before();
  }
  // Runs until the script exits or a fatal report stops it.
  void Run(const std::string& body, const std::function<void()>& before = nullptr) {
    ASSERT_NO_FATAL_FAILURE(Start(body, before));
    ASSERT_NO_FATAL_FAILURE(RunScriptToEnd(20, true));
  }
  static ObjectNode* Node(const char* path, int mode = 0) { return FindObjectByPath(g_LayerTree, path, mode); }
  static LayerImage* L(const char* path, int mode = 0) { return LayerOf(Node(path, mode)); }
  uint32_t FirstCode() const { return reports_.Codes().empty() ? 0 : reports_.Codes()[0]; }
  TempDir dir_;
  std::filesystem::path saved_;
};

// Per numeric argument: the field it writes and how the command combines.
enum Combine { kPlain, kClamped, kMin };
struct NumericArg {
  const char* name;
  int id;
  Combine combine;
  int64_t lo, hi;
  int64_t start, operand;
  std::function<int64_t(const LayerImage*)> read;
};

TEST_F(LayerCommandTest, EveryNumericArgumentWithEachOperator) {
  const NumericArg args[] = {
      {"opacity", 3, kClamped, 0, 256, 200, 100, [](const LayerImage* r) { return (int64_t)r->opacity; }},
      {"x", 4, kPlain, 0, 0, 60, 7, [](const LayerImage* r) { return r->x; }},
      {"y", 5, kPlain, 0, 0, -60, 7, [](const LayerImage* r) { return r->y; }},
      {"saturation", 7, kClamped, 0, 256, 200, 100, [](const LayerImage* r) { return (int64_t)r->saturation; }},
      {"balance", 8, kClamped, 0, 0x1000000, 0xFFFFFF, 0x10, [](const LayerImage* r) { return (int64_t)r->colourBalance; }},
      {"xh", 28, kPlain, 0, 0, 1234, 7, [](const LayerImage* r) { return r->xHundredths; }},
      {"yh", 29, kPlain, 0, 0, -1234, 7, [](const LayerImage* r) { return r->yHundredths; }},
      {"scalex", 30, kPlain, 0, 0, 10000, 3, [](const LayerImage* r) { return r->scaleX; }},
      {"scaley", 31, kPlain, 0, 0, 5000, 3, [](const LayerImage* r) { return r->scaleY; }},
      {"rotx", 32, kPlain, 0, 0, 9000, 7, [](const LayerImage* r) { return (int64_t)r->rotation[0]; }},
      {"roty", 33, kPlain, 0, 0, -450, 7, [](const LayerImage* r) { return (int64_t)r->rotation[1]; }},
      {"rotz", 34, kPlain, 0, 0, 36000, 7, [](const LayerImage* r) { return (int64_t)r->rotation[2]; }},
      {"pivotx", 35, kPlain, 0, 0, 64, 5, [](const LayerImage* r) { return r->pivotX; }},
      {"pivoty", 36, kPlain, 0, 0, 65, 5, [](const LayerImage* r) { return r->pivotY; }},
      {"emotex", 37, kPlain, 0, 0, 66, 5, [](const LayerImage* r) { return r->emoteOffsetX; }},
      {"emotey", 38, kPlain, 0, 0, 67, 5, [](const LayerImage* r) { return r->emoteOffsetY; }},
      {"freec", 39, kPlain, 0, 0, 68, 5, [](const LayerImage* r) { return r->freeC; }},
      {"saturation2", 40, kClamped, 0, 256, 10, 30, [](const LayerImage* r) { return (int64_t)r->saturation2; }},
      {"balance2", 41, kClamped, 0, 0x1000000, 0x808080, 0x900000, [](const LayerImage* r) { return (int64_t)r->colourBalance2; }},
      {"secondvalue", 44, kClamped, 0, 256, 250, 9, [](const LayerImage* r) { return (int64_t)r->secondValue; }},
      {"reuse", 45, kClamped, 0, 1, 1, 2, [](const LayerImage* r) { return (int64_t)r->bufferReuse; }},
      {"threshold", 50, kClamped, 0, 256, 128, 200, [](const LayerImage* r) { return (int64_t)r->maskThreshold; }},
      {"freea", 56, kPlain, 0, 0, 1LL << 40, 3, [](const LayerImage* r) { return r->freeA; }},
      {"freeb", 57, kPlain, 0, 0, -9, 4, [](const LayerImage* r) { return r->freeB; }},
      {"z", 6, kMin, 1, 0, 3, 5, nullptr},
  };
  const char* opText[] = {"=", "+=", "-=", "*=", "/="};
  std::string body;
  for (const NumericArg& a : args)
    for (int op = 0; op <= 5; ++op) {
      // Operator 5 (written through the generic form) is no operator at all;
      // a zero divisor comes with its own layer.
      std::string layer = std::string(a.name) + "_" + std::to_string(op);
      body += "layer name=\"" + layer + "\", file=\"\", z=1\n";
      body += "layer name=\"" + layer + "\", " + a.name + "=" + std::to_string(a.start) + "\n";
      if (op < 5)
        body += "layer name=\"" + layer + "\", " + a.name + opText[op] + std::to_string(a.operand) + "\n";
      else
        body += "cmd 1 ; 0 s : \"" + layer + "\" ; " + std::to_string(a.id) + " i x=5 : " + std::to_string(a.operand) + "\n";
      body += "layer name=\"" + layer + "_0\", file=\"\", z=1\n";
      body += "layer name=\"" + layer + "_0\", " + a.name + "=" + std::to_string(a.start) + "\n";
      body += "layer name=\"" + layer + "_0\", " + a.name + "/=0\n";
    }
  ASSERT_NO_FATAL_FAILURE(Run(body));
  ASSERT_TRUE(reports_.Codes().empty()) << reports_.Codes()[0];
  for (const NumericArg& a : args)
    for (int op = 0; op <= 5; ++op) {
      SCOPED_TRACE(testing::Message() << a.name << " operator " << op);
      std::string layer = std::string(a.name) + "_" + std::to_string(op);
      ObjectNode* n = Node(("W0/" + layer).c_str());
      ObjectNode* n0 = Node(("W0/" + layer + "_0").c_str());
      ASSERT_TRUE(n && n0);
      auto read = [&](ObjectNode* node) { return a.read ? a.read(LayerOf(node)) : node->z; };
      int64_t want = a.combine == kPlain     ? ApplyValueOp(op, a.start, a.operand)
                     : a.combine == kMin     ? ApplyValueOpMin(op, a.start, a.operand, a.lo)
                                             : ApplyValueOpClamped(op, a.start, a.operand, a.lo, a.hi);
      if (a.combine == kClamped) want = want < a.lo ? a.lo : (want > a.hi ? a.hi : want);
      EXPECT_EQ(read(n), want);
      EXPECT_EQ(read(n0), a.start) << "divide by zero changes nothing";
    }
  // Pixels and hundredths move together.
  EXPECT_EQ(L("W0/x_1")->xHundredths, 6700);
  EXPECT_EQ(L("W0/xh_0")->x, 0);  // set 7 hundredths: 0 pixels
  EXPECT_EQ(L("W0/xh_1")->x, 12);  // 1241 hundredths
  EXPECT_EQ(L("W0/yh_1")->y, -12);  // truncated toward zero
}

// Set stores its operand unclamped in the table of operators, but the
// fields the drawing code indexes tables with are held in range anyway.
TEST_F(LayerCommandTest, RangedFieldsAreClampedEvenWhenSet) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="a", file="", z=1, opacity=300, blend=40, threshold=-5, saturation=999, balance=-1
layer name="b", file="", z=1, opacity=-7, blend=0x105, reuse=7, secondvalue=1000, balance2=0x2000000
layer name="c", file="", z=1, blend=-1
)"));
  ASSERT_TRUE(reports_.Codes().empty());
  LayerImage* a = L("W0/a");
  EXPECT_EQ(a->opacity, 256);
  EXPECT_EQ(a->blendMode, 18);
  EXPECT_EQ(a->maskThreshold, 0);
  EXPECT_EQ(a->saturation, 256);
  EXPECT_EQ(a->colourBalance, 0);
  LayerImage* b = L("W0/b");
  EXPECT_EQ(b->opacity, 0);
  EXPECT_EQ(b->blendMode, 5);  // the low byte, which is in range
  EXPECT_EQ(b->bufferReuse, 1);
  EXPECT_EQ(b->secondValue, 256);
  EXPECT_EQ(b->colourBalance2, 0x1000000);
  EXPECT_EQ(L("W0/c")->blendMode, 18);
}

TEST_F(LayerCommandTest, ByteAndTextArguments) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="a", file="", z=1, visible=0x100, freebyte=0x1FF, softness=0x12345, second="W0/tiles"
layer name="a", mask="m", masknumber=4, visible+=0
layer name="b", file="", z=1, visible=0, mask="plain"
layer name="b", visible=2
)"));
  ASSERT_TRUE(reports_.Codes().empty());
  LayerImage* a = L("W0/a");
  EXPECT_EQ(a->visible, 0);  // the low byte; the operator is not used
  EXPECT_EQ(a->freeByte, 0xFF);
  EXPECT_EQ(a->maskSoftness, 0x2345);
  EXPECT_STREQ(a->secondPath, "W0/tiles");
  EXPECT_STREQ(a->maskPath, "m.4");
  EXPECT_EQ(L("W0/b")->visible, 2);
  EXPECT_STREQ(L("W0/b")->maskPath, "plain");
}

// Ids without a meaning for this command leave the record as a twin made
// without them.
TEST_F(LayerCommandTest, IdsWithoutEffectChangeNothing) {
  std::string extra;
  for (int id : {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 49, 55}) extra += ", a" + std::to_string(id) + "=77";
  ASSERT_NO_FATAL_FAILURE(Run("layer name=\"p\", file=\"img_3_2_5.bmp\", z=1\nlayer name=\"q\", file=\"img_3_2_5.bmp\", z=1" + extra + "\n"));
  ASSERT_TRUE(reports_.Codes().empty());
  LayerImage *p = L("W0/p"), *q = L("W0/q");
  uint8_t bp[kLayerRecordSize], bq[kLayerRecordSize];
  EncodeLayerRecord(p, bp);
  EncodeLayerRecord(q, bq);
  // Pointer fields differ between any two records.
  for (size_t off : {layer_offsets::kMaskPath, layer_offsets::kPixels, layer_offsets::kOwned,
                     layer_offsets::kSecondPath})
    memset(bp + off, 0, 4), memset(bq + off, 0, 4);
  EXPECT_EQ(memcmp(bp, bq, kLayerRecordSize), 0);
  EXPECT_EQ(memcmp(p->pixels, q->pixels, 3 * 2 * 4), 0);
}

TEST_F(LayerCommandTest, NameWithNumberCreatesNumberedLayerAtThatZ) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="bg", number=2, file=""
layer name="bg", number=3, file="", z=9
layer name="grp/", z=1, width=2, height=2
layer name="grp/", number=1, file=""
)"));
  ASSERT_TRUE(reports_.Codes().empty());
  ObjectNode* n = Node("W0/bg.2");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->z, 2);
  EXPECT_EQ(n->group, 0);
  EXPECT_EQ(Node("W0/bg.3")->z, 9);
  // A number makes the path a plain layer's even when it ends in '/'.
  ASSERT_NE(Node("W0/grp/.1"), nullptr);
  EXPECT_EQ(L("W0/bg.2")->width, 1);
  EXPECT_EQ(L("W0/bg.2")->pixels[0], kTransparentPixel);
}

// Names resolve against the layer base path: ':' starts at the root, '..'
// goes up, '.' stays, and a two-byte character may end in '/'.
TEST_F(LayerCommandTest, PathsResolveAgainstTheBasePath) {
  ASSERT_NO_FATAL_FAILURE(Run("layer name=\":W0/abs\", file=\"\", z=1\n"
      "layer name=\"../W0/up\", file=\"\", z=1\n"
      "layer name=\"./dot\", file=\"\", z=1\n"
      "layer name=\"\x95/\", file=\"\", z=1\n"  // the raw byte
      "layer name=\"sub/\", z=1, width=2, height=2\n"
      "layer name=\"in\", file=\"\", z=1\n",
      [] { strcpy(g_LayerBasePath, "W0"); }));
  ASSERT_TRUE(reports_.Codes().empty()) << reports_.Codes()[0];
  EXPECT_NE(Node("W0/abs"), nullptr);
  EXPECT_NE(Node("W0/up"), nullptr);
  EXPECT_NE(Node("W0/dot"), nullptr);
  ObjectNode* sj = Node("W0/\x95/");
  ASSERT_NE(sj, nullptr);
  EXPECT_STREQ(sj->name, "\x95/");
  EXPECT_NE(Node("W0/sub", 1), nullptr);
  EXPECT_NE(Node("W0/in"), nullptr);
  // Another base path: the same name lands in the group.
  ASSERT_NO_FATAL_FAILURE(Run("layer name=\":W0/sub/\", z=1, width=2, height=2\nlayer name=\"in\", file=\"\", z=1\n",
      [] { strcpy(g_LayerBasePath, "W0/sub"); }));
  ASSERT_TRUE(reports_.Codes().empty()) << reports_.Codes()[0];
  EXPECT_NE(Node("W0/sub/in"), nullptr);
}

TEST_F(LayerCommandTest, ZOrderReinsertsAmongSiblings) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="a", file="", z=1
layer name="b", file="", z=2
layer name="c", file="", z=2
layer name="a", z+=1
layer name="b", z-=5
)"));
  ASSERT_TRUE(reports_.Codes().empty());
  ObjectNode* w0 = Node("W0", 1);
  // b fell to 1 (minimum); a moved behind c at equal z 2.
  std::vector<std::string> order;
  for (ObjectNode* c = w0->firstChild; c; c = c->nextSibling) order.push_back(c->name);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(Node("W0/b")->z, 1);
}

TEST_F(LayerCommandTest, FileOnCanvasOfGivenSize) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="small", file="img_4_3_9.bmp", z=1, width=6, height=5
layer name="big", file="img_8_8_7.bmp", z=1, width=3, height=2
layer name="plain", file="img_2_2_1.bmp", z=1
layer name="plain", width=50
)"));
  ASSERT_TRUE(reports_.Codes().empty());
  LayerImage* s = L("W0/small");
  ASSERT_EQ(s->width, 6);
  ASSERT_EQ(s->height, 5);
  EXPECT_EQ(s->bufferWidth, 6);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t want = (x < 4 && y < 3) ? 0xFF090000u | (uint32_t)y << 8 | (uint32_t)x : 0xFF000000u;
      EXPECT_EQ(s->pixels[y * 6 + x], want) << x << "," << y;
    }
  LayerImage* b = L("W0/big");
  ASSERT_EQ(b->width, 3);
  EXPECT_EQ(b->pixels[1 * 3 + 2], 0xFF070102u);  // clipped, not scaled
  // Without a file a size only counts as a change.
  EXPECT_EQ(L("W0/plain")->width, 2);
}

TEST_F(LayerCommandTest, GroupCanvas) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="g/", z=4, width=5, height=3
layer name="g/a", file="img_2_2_1.bmp", z=1
layer name="g/", width=7
layer name="none/", width=5, height=3
)"));
  ASSERT_TRUE(reports_.Codes().empty());
  ObjectNode* g = Node("W0/g", 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->group, 1);
  EXPECT_EQ(g->z, 4);
  LayerImage* r = LayerOf(g);
  EXPECT_EQ(r->width, 7);
  EXPECT_EQ(r->bufferWidth, 7);
  EXPECT_EQ(r->height, 3);
  // The new canvas is cleared and its child composed into it again.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(r->pixels[y * 7 + x], x < 2 && y < 2 ? 0xFF010000u | (uint32_t)y << 8 | (uint32_t)x : 0u) << x << "," << y;
  ASSERT_NE(Node("W0/g/a"), nullptr);
  // A group named without a z order is not made.
  EXPECT_EQ(Node("W0/none", 1), nullptr);
}

TEST_F(LayerCommandTest, SharedRecordIsOneForBothNodes) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="a", file="img_2_2_1.bmp", z=1
layer name="b", share="a", z=2
layer name="b", opacity=77
layer name="a", share="b"
)"));
  ASSERT_TRUE(reports_.Codes().empty());
  EXPECT_EQ(L("W0/a"), L("W0/b"));
  EXPECT_EQ(L("W0/a")->refCount, 2);
  EXPECT_EQ(L("W0/a")->opacity, 77);
}

// Blue of the mask becomes alpha; a record that never got pixels (the state
// every new record starts in) is skipped on either side instead of read.
TEST_F(LayerCommandTest, BakedMask) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="pic", file="img_4_3_1.bmp", z=1
layer name="m", file="img_4_3_2.bmp", z=1
layer name="pic", bake="m"
layer name="one", file="", z=1
layer name="one", bake="raw"
layer name="raw", bake="one"
layer name="pic", bake="missing"
)",
      [] {
        ObjectNode* raw = CreateObjectNode(g_LayerTree, "W0/raw", 0, 5);
        ASSERT_NE(AttachNewLayerRecord(raw), nullptr);
      }));
  ASSERT_TRUE(reports_.Codes().empty());
  ASSERT_TRUE(reports_.BoxTexts().empty());
  LayerImage* pic = L("W0/pic");
  EXPECT_EQ(pic->hasTransparency, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(pic->pixels[y * 4 + x], (uint32_t)x << 24 | 0x010000u | (uint32_t)y << 8 | (uint32_t)x);
  EXPECT_EQ(L("W0/raw")->pixels, nullptr);
  EXPECT_EQ(L("W0/one")->hasTransparency, 0);
}

TEST_F(LayerCommandTest, BakedMaskOfAnotherSizeStops) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="pic", file="img_4_3_1.bmp", z=1
layer name="m", file="img_3_3_2.bmp", z=1
layer name="pic", bake="m", x=5
)"));
  EXPECT_TRUE(reports_.Codes().empty());
  ASSERT_EQ(reports_.BoxTexts().size(), 1u);
  EXPECT_EQ(reports_.BoxTexts()[0], "レイヤ画像とマスクレイヤ画像のサイズが異なります。");
  EXPECT_EQ(L("W0/pic")->x, 0);  // the command ended before the position
}

struct Refusal {
  const char* body;
  uint32_t code;
  const char* absent;  // a path that must not exist afterwards (mode 2)
};

TEST_F(LayerCommandTest, Refusals) {
  const Refusal cases[] = {
      {"layer name=\"nothing\", x=3", 101230, "W0/nothing"},
      {"layer name=\"new\", file=\"\"", 100240, "W0/new"},
      {"layer name=\"s\", share=\"missing\", z=1", 101250, "W0/s"},
      {"layer name=\"s\", share=\"\", z=1", 101250, "W0/s"},  // no node without a record is left
      {"layer name=\"g/\", file=\"\", z=1", 101280, "W0/g"},
      {"layer name=\"g/\", z=1, width=4, height=4\nlayer name=\"g/\", file=\"\"", 101280, nullptr},
      {"layer name=\"c\", file=\"\", z=1, width=4", 100243, nullptr},
      {"layer name=\"x/a b\", file=\"\", z=1", 100242, nullptr},
      {"layer name=\"bad\", file=\"bad.bmp\", z=1", 100030, nullptr},
      {"layer name=\"g/\", z=1, width=8193, height=2", 100010, nullptr},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_NO_FATAL_FAILURE(Run(c.body));
    EXPECT_EQ(FirstCode(), c.code);
    if (c.absent) {
      EXPECT_EQ(FindObjectByPath(g_LayerTree, c.absent, 2), nullptr);
    }
    ResetCoreFloor();
  }
}

// With the command's error switch off a missing layer is passed over.
TEST_F(LayerCommandTest, ErrorSwitchOffPassesOverMissingLayer) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 14 ; 3 i : 0
layer name="nothing", x=3
let v1000[0] = 5
)"));
  EXPECT_TRUE(reports_.Codes().empty());
  EXPECT_EQ(Node("W0/nothing"), nullptr);
}

TEST_F(LayerCommandTest, MovingMarksOldAndNewArea) {
  ASSERT_NO_FATAL_FAILURE(Start(R"(layer name="a", file="img_4_3_1.bmp", z=1, x=10, y=20
wait 1
layer name="a", x=100
)"));
  RunFrames(1);
  ObjectNode* w0 = Node("W0", 1);
  ResetDirtyRegions(w0);
  g_SceneChanged = 0;
  RunFrames(5);
  ASSERT_EQ(L("W0/a")->x, 100);
  EXPECT_EQ(g_SceneChanged, 1);
  const DirtyRect& d = LayerOf(w0)->dirtyRect;
  EXPECT_EQ(d.x0, 10);
  EXPECT_EQ(d.y0, 20);
  EXPECT_EQ(d.x1, 103);
  EXPECT_EQ(d.y1, 22);
}

// A layer node without a record (one whose record could not be made): a
// texture upload asked of it while GpuDrawing is on shows its box; any
// other use of the node ends the command quietly.
TEST_F(LayerCommandTest, TexturesOfANodeWithoutARecordShowTheirBox) {
  struct Row {
    const char* body;
    uint8_t gpu;
    bool box;
  } rows[] = {
      {"layer name=\"bare\", textures=1, x=3", 1, true},
      {"layer name=\"bare\", texparam=2, textures=1", 1, true},
      {"layer name=\"bare\", textures=1, x=3", 0, false},
      {"layer name=\"bare\", textures=2, x=3", 1, false},
      {"layer name=\"bare\", x=3", 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.body << " with GpuDrawing " << (int)row.gpu);
    ASSERT_NO_FATAL_FAILURE(Start(std::string(row.body) + "\nlet v1000[0] = 1", [] {
      ASSERT_NE(CreateObjectNode(g_LayerTree, "W0/bare", 0, 1), nullptr);
    }));
    ReportRecorder shown(ReportRecorder::kBoxesOnly);  // this row's boxes; the dialogs stay with reports_
    g_GpuDrawing = row.gpu;
    RunFrames(5);
    g_GpuDrawing = 0;
    EXPECT_TRUE(reports_.Codes().empty());
    if (row.box) {
      ASSERT_EQ(shown.BoxTexts().size(), 1u);
      EXPECT_EQ(shown.BoxCaptions()[0], "Error");
      EXPECT_EQ(shown.BoxTexts()[0], "CG_TEX エラー.");
    } else {
      EXPECT_TRUE(shown.BoxTexts().empty());
    }
    ASSERT_NE(Node("W0/bare"), nullptr);
    EXPECT_EQ(L("W0/bare"), nullptr);
    ShutdownScriptVM();
    ResetCoreFloor();
  }
}

TEST_F(LayerCommandTest, CaptureLayer) {
  ASSERT_NO_FATAL_FAILURE(Run("layer name=\"cap\", file=\"\", z=1, capture=1\nlayer name=\"other\", file=\"\", z=1, capture=2\n"));
  EXPECT_EQ(g_CaptureLayer, Node("W0/cap"));
  ASSERT_NO_FATAL_FAILURE(Run("layer name=\"cap\", file=\"\", z=1, capture=1\nlayer name=\"cap\", capture=0\n"));
  EXPECT_EQ(g_CaptureLayer, nullptr);
}

}  // namespace

namespace {

// Arbitrary arguments never crash the command or leave a layer the drawing
// code would read out of range: a seeded run of commands with every id,
// extreme values and every operator, carrying on after each refusal.
TEST_F(LayerCommandTest, ArbitraryArgumentsKeepLayersSound) {
  std::mt19937 rng(5103);
  const char* names[] = {"a", "b", "g/", "g/c", "a/", "bg", ""};
  const char* texts[] = {"", "img_3_2_1.bmp", "img_1_1_4.bmp", "a", "g/c", "missing", "x y"};
  const int64_t values[] = {-1, 0, 1, 2, 3, 18, 19, 255, 256, 257, 0x1000001, INT64_MIN, INT64_MAX, 1LL << 32};
  const int64_t sides[] = {-5, 0, 1, 3, 8193};
  const int textIds[] = {43, 46, 47, 48, 51};
  std::string body = R"(layer name="a", file="img_3_2_1.bmp", z=1
layer name="b", file="", z=2
layer name="bg", file="img_3_2_2.bmp", z=3
layer name="g/", z=4, width=3, height=2
layer name="g/c", file="img_1_1_4.bmp", z=1
)";
  for (int k = 0; k < 400; ++k) {
    std::string cmd = "cmd 1 ; 0 s : \"" + std::string(names[rng() % 7]) + "\"";
    int count = 1 + (int)(rng() % 5);
    for (int i = 0; i < count; ++i) {
      int id = (int)(rng() % 58);
      bool text = false;
      for (int t : textIds) text |= t == id;
      if (text) {
        cmd += " ; " + std::to_string(id) + " s : \"" + texts[rng() % 7] + "\"";
        continue;
      }
      int64_t v = (id == 9 || id == 10) ? sides[rng() % 5] : values[rng() % 14];
      if (id == 1 || id == 52) v = (int64_t)(rng() % 3);
      cmd += " ; " + std::to_string(id) + " i x=" + std::to_string(rng() % 6) + " : " + std::to_string(v);
    }
    body += cmd + "\n";
  }
  ASSERT_NO_FATAL_FAILURE(Start(body));
  // A refusal stops the frame; clear it and carry on with the next command.
  for (int pass = 0; pass < 2000; ++pass) {
    ScriptThreadRecord* t = (ScriptThreadRecord*)FindObjectByPath(g_ThreadTree, "SYSTEM", 0)->extension;
    if (t->pc >= t->instructionCount) break;
    g_StopFlag = 0;
    ++g_FrameCounter;
    RunPasses(1);
  }
  ScriptThreadRecord* t = (ScriptThreadRecord*)FindObjectByPath(g_ThreadTree, "SYSTEM", 0)->extension;
  EXPECT_GE(t->pc, t->instructionCount - 1) << "every command ran";
  int layers = 0;
  std::function<void(ObjectNode*)> check = [&](ObjectNode* node) {
    for (ObjectNode* c = node->firstChild; c; c = c->nextSibling) {
      LayerImage* r = LayerOf(c);
      ASSERT_NE(r, nullptr) << c->name;
      EXPECT_GE(r->opacity, 0);
      EXPECT_LE(r->opacity, 256);
      EXPECT_LE(r->blendMode, 18);
      EXPECT_GE(r->maskThreshold, 0);
      EXPECT_LE(r->maskThreshold, 256);
      if (r->pixels && r->width > 0 && r->height > 0) {
        // Reading every pixel proves the buffer covers the image.
        uint32_t sum = 0;
        for (size_t i = 0; i < (size_t)r->width * (size_t)r->height; ++i) sum += r->pixels[i];
        (void)sum;
      }
      ++layers;
      check(c);
    }
  };
  check(g_LayerTree);
  EXPECT_GT(layers, 4);
}

}  // namespace
