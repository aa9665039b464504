// The CG command run by the script machine over assembled scripts: which
// row of the test order runs, which error each check gives, which layers
// are created, the area clamp, text drawn into a layer and the swap.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "image/cg_command.h"
#include "scene/blend_tables.h"
#include "scene/compositor.h"
#include "scene/layer_image.h"
#include "scene/span_kernels.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"
#include "layer_builders.h"
#include "test_support.h"
#include "text/text_slots.h"
#include "tools/qxasm/asm.h"
#include "vm/vm_fixture.h"
#include "recording_hosts.h"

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

std::map<std::string, std::string> g_printsBefore;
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
// The command's layers: above the standing ones, their dirty marks and
// window 0's cleared, so that what a command marks is all that shows.
const LayerOptions kCgLayer{.z = 5, .clean = true};

class CgCommandTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  KeptHosts keptHosts_;  // the glyph drawing as wired comes back
  void SetUp() override {
    g_drawnLengths.clear();
    g_ScreenGeometry.logicalWidth = 640;
    g_ScreenGeometry.logicalHeight = 480;
    // Start-up builds the clamp table the brightness effect reads.
    BuildBlendTables();
  }
  void TearDown() override {
    ResetVmFloor();
    for (FontSlot& s : FontSlots) s.bits = nullptr;
    FreeFontList();
    ResetSceneFloor();
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    ResetCoreFloor();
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
    g_TextHost.drawGlyph = FakeDraw;
  }
  // Assembles the body behind the prelude, runs the set-up on the fresh
  // trees, then runs until the script exits or a fatal report stops it.
  void Run(const std::string& body, const std::function<void()>& before = nullptr) {
    ASSERT_NO_FATAL_FAILURE(StartScriptText(kPrelude + body + "\nexit 0\n"));
    reports_.Clear();
    if (before) before();
    ASSERT_NO_FATAL_FAILURE(RunScriptToEnd(20, true));
  }
  static ObjectNode* Node(const char* path) { return FindObjectByPath(g_LayerTree, path, 0); }
  // A layer's size and pixels in short ("1x1 -" for a blank record).
  static std::string Print(const char* name) {
    const LayerImage* r = L(("W0/" + std::string(name)).c_str());
    if (!r) return "none";
    std::string out = std::to_string(r->width) + "x" + std::to_string(r->height);
    if (!r->ownedBuffer) return out + " -";
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < (size_t)r->width * r->height; ++i) hash = (hash ^ r->ownedBuffer[i]) * 1099511628211ull;
    return out + " " + std::to_string(hash);
  }
  // Layers "a", "e" (20 x 10 black) and "f" (20 x 10 white), and what they
  // hold; "b", when the command makes it, starts blank.
  static void MakeDispatchLayers() {
    MakeLayer("W0/a", 20, 10, SolidFill(kBlack), kCgLayer);
    MakeLayer("W0/e", 20, 10, SolidFill(kBlack), kCgLayer);
    MakeLayer("W0/f", 20, 10, SolidFill(kWhite), kCgLayer);
    for (const char* name : {"a", "e", "f"}) g_printsBefore[name] = Print(name);
    g_printsBefore["b"] = "1x1 -";
  }
  static LayerImage* L(const char* path) { return LayerOf(Node(path)); }
  uint32_t FirstCode() const { return reports_.Codes().empty() ? 0 : reports_.Codes()[0]; }
  // One frame of window 0 as the frame step composes it: layers with a
  // colour filter are drawn through their filtered copy, made for this frame.
  static void ComposeFrame() { ASSERT_EQ(ComposeWindow(), 0); }
  // A layer shown through colour balance 0x809080 (green raised) that has
  // been drawn once, so that its drawn pixels are the filtered copy.
  static void MakeFilteredLayer(const char* path, uint32_t colour) {
    ObjectNode* node = MakeLayer(path, 20, 10, SolidFill(colour), kCgLayer);
    LayerOf(node)->colourBalance = 0x809080;
    MarkObjectDirty(node);
    ASSERT_NO_FATAL_FAILURE(ComposeFrame());
    ASSERT_NE(LayerOf(node)->filteredCopy, nullptr);
    ASSERT_EQ(LayerOf(node)->pixels, LayerOf(node)->filteredCopy);
  }
};

// Black through colour balance 0x809080: the green channel raised.
constexpr uint32_t kFilteredBlack = 0xFF001F00u;

// One instruction (layer 0 is "a" unless the arguments name it): the code
// it reports, a piece of the report's text naming the refused argument,
// which of a, b, e, f changed size or pixels (null: not checked; every
// refused instruction changes nothing),
// whether "b" was created (z 1, before any check; unless listed as changed
// it is still the blank 1 x 1 record without pixels) and the text slot
// current afterwards.
TEST_F(CgCommandTest, TestOrderAndChecks) {
  struct Case {
    const char* args;
    uint32_t code;
    const char* report = nullptr;
    const char* changed = nullptr;
    bool created = false;
    int slot = 0;
  } cases[] = {
      // Brightness comes before the mirror: its range passes, the mirror's would not.
      {"brightness=1, mirror=1, p=5", 0, nullptr, ""},
      {"mirror=1, p=5", 101000, "CG: p 5 not in 0..1"},
      {"brightness=1, p=-1", 101000, "CG: p -1 not in 0..256"},  // compares as 4294967295
      {"brightness=1, p=256", 0, nullptr, "a"},
      {"brightness=1, p=257", 101000, "CG: p 257 not in 0..256"},
      {"saturation=1, p=16777215", 101000, "CG: p 16777215 not in 0..256"},
      {"balance=1, p=16777215", 0, nullptr, "a"},
      {"sepia=1, p=16777216", 101000, "CG: p 16777216 not in 0..16777215"},
      {"flip=1, p=1", 0, nullptr, ""},
      {"negative=1, p=2", 101000, "CG: p 2 not in 0..1"},
      // A resize comes before any effect and checks its target size.
      {"resize=1, brightness=1, width=0, height=5", 101000, "CG: width 0 not in 1..8192"},
      {"resize=1, brightness=1, p=999, width=5, height=5", 0, nullptr, "a"},
      {"resize=1, width=8192, height=1", 0, nullptr, "a"},
      {"resize2=1, width=8193, height=1", 101000, "CG: width 8193 not in 1..8192"},
      {"resize5=1, width=5, height=0", 101000, "CG: height 0 not in 1..8192"},
      {"resize3=1, widthh=100, heighth=99", 101000, "CG: height 0 not in 1..8192"},
      {"resize4=1, widthh=100, heighth=100", 0, nullptr, "a"},
      // The rows that refuse an area, whatever its values.
      {"rotate=1, x1=5", 101282, "CG: rotate takes no area"},
      {"rotatesmooth=1, y0=0", 101282, "CG: rotatesmooth takes no area"},
      {"rotate=1", 0, nullptr, ""},
      {"mosaic=1, x0=0", 101283, "CG: mosaic takes no area"},
      {"mosaic=1, p=300, x0=0", 101000, "CG: p 300 not in 0..256"},
      {"scatter=1, y1=3", 101284, "CG: scatter takes no area"},
      {"wave=1, p=-5", 0, nullptr, ""},
      // The rows that need a second layer.
      {"over=1", 101298, "CG: over needs a second layer"},
      {"overboth=1", 101298, "CG: overboth needs"},
      {"crossfade=1", 101298, "CG: crossfade needs"},
      {"noop=1", 101298, "CG: noop needs"},
      {"differ=1", 101298, "CG: differ needs"},
      {"same=1", 101298, "CG: same needs"},
      {"copyprops=1", 101296, "CG: copyprops needs"},
      {"copy=1", 101296, "CG: copy needs"},
      {"swap=1", 101297, "CG: swap needs"},
      {"swap2=1, x0=1", 101281, "CG: swap2 takes no area"},
      // A missing second layer is made before the checks, also when one fails.
      {"swap=1, x0=1, layer1=\"b\"", 101281, "CG: swap takes no area", "", true},
      {"brightness=1, p=300, layer1=\"b\"", 101000, "CG: p 300", "", true},
      {"scatter=1, x0=3, layer1=\"b\"", 101284, "CG: scatter", "", true},
      {"noop=1, layer1=\"b\"", 0, nullptr, "", true},
      // A new layer has no pixels to draw on.
      {"over=1, layer1=\"b\"", 0, nullptr, "", true},
      {"overboth=1, layer1=\"b\", x0=-99999999999", 0, nullptr, "", true},
      {"over=1, layer1=\"f\"", 0, nullptr, "f"},
      // The comparisons: identical layers mask everything out or keep all.
      {"differ=1, layer1=\"e\"", 0, nullptr, "e"},
      {"differ=1, layer1=\"f\"", 0, nullptr, "f"},
      {"same=1, layer1=\"e\"", 0, nullptr, ""},
      {"same=1, layer1=\"f\"", 0, nullptr, "f"},
      // Their area is not clamped: layer 0 placed at x 20 lies beside layer 1.
      {"differ=1, layer1=\"e\", x0=20", 0, nullptr, ""},
      {"differ=1, layer1=\"e\", x0=19", 0, nullptr, "e"},
      // The cross-fade writes layer 2, which the command does not require.
      {"crossfade=1, layer1=\"f\", layer2=\"e\", p=255", 0, nullptr, "e"},
      {"crossfade=1, layer1=\"f\", layer2=\"e\", p=0", 0, nullptr, ""},
      {"crossfade=1, layer1=\"f\", layer2=\"e\", p=255, x0=20", 0, nullptr, ""},
      {"crossfade=1, layer1=\"f\", p=255", 0, nullptr, ""},
      {"crossfade=1, layer1=\"f\", layer2=\"b\", p=255", 0, nullptr, "", true},
      // Auto-trim: the side mask is p, 0..15.
      {"trim=1, p=16", 101000, "CG: p 16 not in 0..15"},
      {"trim=1, p=-1", 101000, "CG: p -1 not in 0..15"},
      {"trim=1, p=15", 0, nullptr, ""},  // an opaque layer keeps all of itself
      {"trim=1, p=15, layer1=\"b\"", 0, nullptr, "b", true},
      // Margins: ids 12, 14, 13, 15 unclamped; 14 and 15 default to the
      // buffer's width - 1 and height - 1.
      {"margins=1", 0, nullptr, "a"},
      {"margins=1, x0=-40", 0, nullptr, ""},  // a width below 1: a message only
      {"margins=1, x1=8172, y1=0", 0, nullptr, "a"},
      {"margins=1, x1=8173, y1=0", 100010, nullptr},
      {"margins=1, x1=0, y1=8183", 100010, nullptr},  // the height has the width's limit
      // Direct3D is never on here: nothing to upload or capture.
      {"upload=1", 0, nullptr, ""},
      {"capture=1, layer1=\"b\"", 0, nullptr, "", true},
      // The font slot row goes on testing; without an operation the slot is
      // 0 again, with an operation row reached it stays.
      {"font=2", 0, nullptr, ""},
      {"font=9", 0, nullptr, ""},
      {"font=2, noop=1, layer1=\"e\"", 0, nullptr, "", false, 2},
      {"font=2, over=1", 101298, "CG: over needs", "", false, 2},
      {"", 0, nullptr, ""},
      // A text row without its text ends the call without a report.
      {"drawtext=1", 0, nullptr, ""},
      // A missing layer 0: nothing, not even the second layer.
      {"layer=\"none\", layer1=\"b\", brightness=1, p=999", 0, nullptr, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    std::string args = k.args;
    if (args.rfind("layer=", 0) != 0) args = "layer=\"a\"" + (args.empty() ? "" : ", " + args);
    ASSERT_NO_FATAL_FAILURE(Run("cg " + args, [] { MakeDispatchLayers(); }));
    EXPECT_EQ(FirstCode(), k.code);
    EXPECT_LE(reports_.Codes().size(), 1u);
    if (k.report) {
      ASSERT_EQ(reports_.DialogTexts().size(), 1u);
      EXPECT_NE(reports_.DialogTexts()[0].find(k.report), std::string::npos) << reports_.DialogTexts()[0];
    }
    const char* changed = k.code != 0 ? "" : k.changed;
    if (changed) {
      std::string seen;
      for (const char* name : {"a", "b", "e", "f"})
        if (Node(("W0/" + std::string(name)).c_str()) && Print(name) != g_printsBefore[name]) seen += name;
      EXPECT_EQ(seen, changed);
    }
    ObjectNode* b = Node("W0/b");
    EXPECT_EQ(b != nullptr, k.created);
    if (b) {
      EXPECT_EQ(b->z, 1);
    }
    EXPECT_EQ(g_CurrentTextSlot, k.slot);
    SetCurrentFontSlot(0);
    ShutdownScriptVM();
    DestroyObjectTrees();
    ResetCoreFloor();
    reports_.Clear();
  }
}

// Trim and margins through the command: p is the side mask and q the
// alpha threshold; the margins are ids 12, 14, 13, 15 in that order, with
// 14 and 15 defaulting to width - 1 and height - 1. Layer "a" is 20 x 10 at
// alpha 0x40 with an opaque 4 x 3 block at (5, 2); the result goes to "b"
// when it is named.
TEST_F(CgCommandTest, TrimAndMarginsThroughTheCommand) {
  struct Case {
    const char* args;
    int w, h;
    int blockX, blockY;  // where the block's corner lands
  } cases[] = {
      {"trim=1, p=15", 20, 10, 5, 2},  // threshold 0: every pixel counts
      {"trim=1, p=15, q=64", 4, 3, 0, 0},
      {"trim=1, p=9, q=64", 9, 8, 5, 0},  // top and right
      {"trim=1, p=6, q=64, layer1=\"b\"", 15, 5, 0, 2},  // bottom and left
      {"trim=1, p=15, q=200", 20, 10, 5, 2},  // -56 as a signed byte
      {"margins=1", 39, 19, 5, 2},
      {"margins=1, x0=1, x1=2, y0=3, y1=4", 23, 17, 6, 5},
      {"margins=1, x0=-1, x1=-1, y0=-1, y1=-1", 18, 8, 4, 1},
      {"margins=1, layer1=\"b\", x0=2, x1=0, y0=0, y1=0", 22, 10, 7, 2},
  };
  auto pixel = [](int x, int y) {
    return x >= 5 && x < 9 && y >= 2 && y < 5 ? 0xFF000000u | (uint32_t)(x * 16 + y) : 0x40000000u | (uint32_t)x;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    ASSERT_NO_FATAL_FAILURE(Run(std::string("cg layer=\"a\", ") + k.args, [&] {
      LayerImage* a = LayerOf(MakeLayer("W0/a", 20, 10, SolidFill(0), kCgLayer));
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) a->ownedBuffer[y * 20 + x] = pixel(x, y);
    }));
    EXPECT_TRUE(reports_.Codes().empty());
    bool second = strstr(k.args, "layer1") != nullptr;
    const LayerImage* t = L(second ? "W0/b" : "W0/a");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width, k.w);
    ASSERT_EQ(t->height, k.h);
    ASSERT_NE(t->ownedBuffer, nullptr);
    EXPECT_EQ(t->ownedBuffer[k.blockY * k.w + k.blockX], pixel(5, 2));
    if (second) {
      EXPECT_EQ(L("W0/a")->width, 20);
    }
    ShutdownScriptVM();
    DestroyObjectTrees();
  }
}

// Layers 1..3 are made before the checks run: blank, z 1, marked dirty.
TEST_F(CgCommandTest, FurtherLayersAreCreatedBeforeTheChecks) {
  ASSERT_NO_FATAL_FAILURE(Run("cg layer=\"a\", layer1=\"b\", layer3=\"d\", number3=-3, brightness=1, p=300",
      [] { MakeLayer("W0/a", 20, 10, SolidFill(kBlack), kCgLayer); }));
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
  ASSERT_NO_FATAL_FAILURE(Run("cg layer=\"none\", layer1=\"b\", brightness=1, p=999"));
  EXPECT_TRUE(reports_.Codes().empty());
  EXPECT_EQ(Node("W0/none"), nullptr);
  EXPECT_EQ(Node("W0/b"), nullptr);
}

TEST_F(CgCommandTest, GroupAsFurtherLayerIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Run("cg layer=\"a\", layer1=\"g/\", noop=1", [] { MakeLayer("W0/a", 20, 10, SolidFill(kBlack), kCgLayer); }));
  EXPECT_EQ(FirstCode(), 101291u);
}

// Text of two double-byte characters in slot 3: two cells side by side at
// the pen, the layer dirty over them, and slot 0 current afterwards.
TEST_F(CgCommandTest, TextIsDrawnIntoTheLayer) {
  ASSERT_NO_FATAL_FAILURE(Run("cg layer=\"a\", font=3, drawtext=1, text=\"あい\", x0=2, y0=3", [] {
    MakeLayer("W0/a", 20, 10, SolidFill(kBlack), kCgLayer);
    UseFakeFonts();
  }));
  EXPECT_TRUE(reports_.Codes().empty());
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

// Text drawn into a layer shown through a colour filter stays: the glyphs go
// into the layer's image, and the next frame, which filters the image
// afresh, shows them (white stays white under the filter).
TEST_F(CgCommandTest, TextOnAFilteredLayerOutlivesTheFrame) {
  ASSERT_NO_FATAL_FAILURE(Run("cg layer=\"a\", font=3, drawtext=1, text=\"A\", x0=2, y0=3", [] {
    MakeFilteredLayer("W0/a", kBlack);
    UseFakeFonts();
  }));
  EXPECT_TRUE(reports_.Codes().empty());
  ++g_FrameCounter;
  ASSERT_NO_FATAL_FAILURE(ComposeFrame());
  const LayerImage* a = L("W0/a");
  EXPECT_EQ(a->ownedBuffer[3 * 20 + 2], kWhite);
  EXPECT_EQ(a->ownedBuffer[3 * 20 + 3], kBlack);
  const LayerImage* frame = Window();
  EXPECT_EQ(frame->pixels[3 * frame->width + 2] & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(frame->pixels[3 * frame->width + 3] & 0xFFFFFFu, kFilteredBlack & 0xFFFFFFu);
}

// Which pixels each operation reads from a layer shown through a colour
// filter: rotation, resize method 10, trim and margins take the drawn
// pixels (the filter baked in); the effects and drawing over another layer
// take the image. Every case writes layer "b" at the size of "a". A fill of
// "a" in the same frame drops the copy it made stale: the drawn pixels are
// then the filled image (white, which the filter keeps white).
TEST_F(CgCommandTest, FilteredLayerOperationsReadDrawnPixelsOrTheImage) {
  struct Case {
    const char* args;
    uint32_t want;
    const char* first = "";
  } cases[] = {
      {"trim=1, p=15", kFilteredBlack},
      {"trim=1, p=0", kFilteredBlack},
      {"margins=1, x0=0, x1=0, y0=0, y1=0", kFilteredBlack},
      {"rotate=1, p=0", kFilteredBlack},
      {"rotate=1, p=360", kFilteredBlack},
      {"rotatesmooth=1, p=0", kFilteredBlack},
      {"resize=1, width=20, height=10", kFilteredBlack},
      {"copy=1", kBlack},
      {"brightness=1, p=128", kBlack},
      {"over=1", kBlack},
      {"rotate=1, p=0", kWhite, "cg layer=\"a\", fill=1, p=16777215\n"},
      {"trim=1, p=15", kWhite, "cg layer=\"a\", fill=1, p=16777215\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    ASSERT_NO_FATAL_FAILURE(Run(std::string(k.first) + "cg layer=\"a\", layer1=\"b\", " + k.args, [] {
      MakeLayer("W0/b", 20, 10, SolidFill(kWhite), kCgLayer);
      MakeFilteredLayer("W0/a", kBlack);
    }));
    EXPECT_TRUE(reports_.Codes().empty());
    const LayerImage* b = L("W0/b");
    ASSERT_EQ(b->width, 20);
    ASSERT_EQ(b->height, 10);
    int wrong = 0;
    for (int i = 0; i < 200; ++i)
      if (b->ownedBuffer[i] != k.want && wrong++ < 3) ADD_FAILURE() << i << ": " << std::hex << b->ownedBuffer[i];
    // Layer 0 is only read: its image keeps its own pixels.
    EXPECT_EQ(L("W0/a")->ownedBuffer[0], *k.first ? kWhite : kBlack);
    ShutdownScriptVM();
    DestroyObjectTrees();
  }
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
      // The trim runs, not the margins: the area is clamped.
      {"x0=-5, y0=2, trim=1, margins=1", 2 * 20, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    ASSERT_NO_FATAL_FAILURE(Run(std::string("cg layer=\"a\", font=3, drawtext=1, text=\"A\", ") + k.args, [] {
      MakeLayer("W0/a", 20, 10, SolidFill(kBlack), kCgLayer);
      UseFakeFonts();
    }));
    EXPECT_EQ(FirstCode(), k.code);
    const LayerImage* r = L("W0/a");
    std::vector<int> inked;
    for (int i = 0; i < 200; ++i)
      if (r->pixels[i] == kWhite) inked.push_back(i);
    EXPECT_EQ(inked, k.inkedAt < 0 ? std::vector<int>{} : std::vector<int>{k.inkedAt});
    ShutdownScriptVM();
    FreeFontList();
    DestroyObjectTrees();
  }
}

// The text row goes on testing: an operation after it still runs, and the
// slot set by the font row stays then.
TEST_F(CgCommandTest, TextThenSwap) {
  ASSERT_NO_FATAL_FAILURE(Run("cg layer=\"a\", layer1=\"b\", font=3, drawtext=1, text=\"A\", swap=1", [] {
    ObjectNode* a = MakeLayer("W0/a", 20, 10, SolidFill(kBlack), {.z = 5, .clean = true});
    ObjectNode* b = MakeLayer("W0/b", 8, 8, SolidFill(0xFF00FF00u), {.z = 7, .clean = true});
    LayerOf(a)->x = 11;
    LayerOf(b)->x = 22;
    UseFakeFonts();
  }));
  EXPECT_TRUE(reports_.Codes().empty());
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
      ASSERT_NO_FATAL_FAILURE(Run(std::string("cg layer=\"a\", layer1=\"b\", ") + op.key + "=1, x0=" + std::to_string(at.x) +
              ", y0=" + std::to_string(at.y),
          [&] {
            LayerImage* a = LayerOf(MakeLayer("W0/a", 5, 4, SolidFill(0), kCgLayer));
            LayerImage* b = LayerOf(MakeLayer("W0/b", 7, 6, SolidFill(0), kCgLayer));
            for (int y = 0; y < 4; ++y)
              for (int x = 0; x < 5; ++x) a->ownedBuffer[y * 5 + x] = source(x, y);
            for (int y = 0; y < 6; ++y)
              for (int x = 0; x < 7; ++x) b->ownedBuffer[y * 7 + x] = dest(x, y);
            a->opacity = (int16_t)op.opacity0;
            b->opacity = (int16_t)op.opacity1;
            b->hasTransparency = 0;
          }));
      EXPECT_TRUE(reports_.Codes().empty());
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
  ASSERT_NO_FATAL_FAILURE(Run("cg layer=\"a\", layer1=\"b\", over=1\ncg layer=\"a\", layer1=\"c\", overboth=1", [] {
    MakeLayer("W0/a", 3, 3, SolidFill(0xFF123456u), kCgLayer);
    LayerImage* c = AttachNewLayerRecord(CreateObjectNode(g_LayerTree, "W0/c", 0, 3));
    c->width = c->height = c->bufferWidth = c->bufferHeight = 3;
  }));
  EXPECT_TRUE(reports_.Codes().empty());
  EXPECT_EQ(L("W0/b")->ownedBuffer, nullptr);
  EXPECT_EQ(L("W0/c")->ownedBuffer, nullptr);
  EXPECT_EQ(L("W0/a")->ownedBuffer[0], 0xFF123456u);
}

}  // namespace
