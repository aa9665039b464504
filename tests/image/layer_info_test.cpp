// The layer delete, info and screen-position commands run by the script
// machine: every info query against the record it reads, pixels of layers
// with and without a buffer, deletion of leaves, groups and shared records
// with the dirty area they leave, window roots and the capture layer.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "image/layer_info_command.h"
#include "scene/dirty_regions.h"
#include "scene/gpu_switches.h"
#include "layer_builders.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm/variables.h"
#include "vm/vm_fixture.h"
#include "recording_hosts.h"

namespace {

// Run puts this text in front of a test's script lines, which land behind SYSTEM_START. v1000
// takes integer answers and v1001 texts; the float arrays serve layerpos, whose results are read
// from elements 31 to 34. That is why v1002 and v1005 have 35 elements, while v1004 ends at 32 to
// cover the short form.
const char kPrelude[] = R"(config width=640 height=480
vars 1100
error 100242 "blank in %s"
error 101295 "%s: %s needs a point"
command 13 EXIT (restart 0 0)
command 53 LET
command 104 WAIT (frames 0 0) (ms 0 0)
decl global v1000 int[64] = 0
decl global v1001 string[8] = ""
decl global v1002 float[35] = 0
decl global v1003 int[8] = 0
decl global v1004 float[33] = 0
decl global v1005 float[35] = 0
decl global v1006 int[8] = 0
script 0 "main.kzs"
label SYSTEM_START
)";

// Nodes passed to the forgetWindowRoot hook, in call order. They are deleted soon afterwards, so a
// test may count or compare these pointers but must not follow them.
std::vector<const ObjectNode*> g_forgotten;

// Stands in for the window system: window 0 has its cursor at (5, 6) and a 640 x 480 area. For
// another window it returns false and leaves the outputs unwritten, so a caller must check the
// result before using them.
bool TestWindowPoint(int window, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (window != 0) return false;
  *x = 5;
  *y = 6;
  *width = 640;
  *height = 480;
  return true;
}

class LayerInfoTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  void SetUp() override {
    // The list is a global and outlives a test, so entries of the previous one would spoil the
    // counts.
    g_forgotten.clear();
    g_ScreenGeometry.logicalWidth = 640;
    g_ScreenGeometry.logicalHeight = 480;
    g_ImageHost.windowPoint = TestWindowPoint;
    // The hook captures nothing, so it records into the global list instead of a fixture member.
    g_SceneHost.forgetWindowRoot = [](const ObjectNode* n) { g_forgotten.push_back(n); };
  }
  void TearDown() override {
    // The machine and the scene are reset while the two host hooks are still installed, so a call
    // made during those resets still finds them.
    ResetVmFloor();
    ResetSceneFloor();
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    g_ImageHost.windowPoint = nullptr;
    g_SceneHost.forgetWindowRoot = nullptr;
    g_CaptureLayer = nullptr;
    ResetCoreFloor();
  }
  // Assembles the body behind the prelude and runs it to its end; before
  // builds layers in C++ once the trees exist.
  void Run(const std::string& body, const std::function<void()>& before = nullptr) {
    // A fatal assertion leaves just the function it stands in. Run therefore checks its own steps,
    // and tests wrap the call to Run once more to stop as well.
    ASSERT_NO_FATAL_FAILURE(StartScriptText(kPrelude + body + "\nexit 0\n"));
    // Drops whatever assembling and starting reported, so Codes() afterwards speaks for the
    // script's own commands.
    reports_.Clear();
    if (before) before();
    ASSERT_NO_FATAL_FAILURE(RunScriptToEnd());
  }
  // Paths here are full ones: a script's "a" is "W0/a". Mode 0 is used for plain layers and mode 1
  // for groups, whose path is written without the closing '/'.
  static ObjectNode* Node(const char* path, int mode = 0) { return FindObjectByPath(g_LayerTree, path, mode); }
  static LayerImage* L(const char* path, int mode = 0) { return LayerOf(Node(path, mode)); }
  static int64_t I(int64_t k) { return GetIntElement(1000, k); }
  static std::string S(int64_t k) {
    // A null text becomes "", because building a std::string from a null pointer is undefined.
    const char* t = GetStringElement(1001, k);
    return t ? t : "";
  }
};

// The expected answers are read back from the live node and record after the run, so the loop
// checks that query and record agree; the few literal checks behind it pin down signedness and
// order.
TEST_F(LayerInfoTest, EveryPropertyQueryAnswersFromTheRecord) {
  // key is the argument that asks the question; read fetches the expected value, with the sign
  // extension the answer should have.
  struct Query {
    const char* key;
    std::function<int64_t(const ObjectNode*, const LayerImage*)> read;
  };
  // The position in this table is the element of v1000 that receives the answer. The literal
  // checks on I(1), I(4) and I(7) rely on visible, softness and z standing there, and the table
  // must stay below 40 entries because elements 40 to 42 are used separately.
  const Query queries[] = {
      {"exists", [](const ObjectNode*, const LayerImage*) { return (int64_t)1; }},
      {"visible", [](const ObjectNode*, const LayerImage* r) { return (int64_t)(int8_t)r->visible; }},
      {"opacity", [](const ObjectNode*, const LayerImage* r) { return (int64_t)r->opacity; }},
      {"threshold", [](const ObjectNode*, const LayerImage* r) { return (int64_t)r->maskThreshold; }},
      {"softness", [](const ObjectNode*, const LayerImage* r) { return (int64_t)r->maskSoftness; }},
      {"x", [](const ObjectNode*, const LayerImage* r) { return r->x; }},
      {"y", [](const ObjectNode*, const LayerImage* r) { return r->y; }},
      {"z", [](const ObjectNode* n, const LayerImage*) { return n->z; }},
      {"blend", [](const ObjectNode*, const LayerImage* r) { return (int64_t)r->blendMode; }},
      {"width", [](const ObjectNode*, const LayerImage* r) { return (int64_t)r->width; }},
      {"height", [](const ObjectNode*, const LayerImage* r) { return (int64_t)r->height; }},
      {"scalex", [](const ObjectNode*, const LayerImage* r) { return r->scaleX; }},
      {"scaley", [](const ObjectNode*, const LayerImage* r) { return r->scaleY; }},
      {"emotex", [](const ObjectNode*, const LayerImage* r) { return r->emoteOffsetX; }},
      {"emotey", [](const ObjectNode*, const LayerImage* r) { return r->emoteOffsetY; }},
      {"freec", [](const ObjectNode*, const LayerImage* r) { return r->freeC; }},
      {"texkind", [](const ObjectNode*, const LayerImage* r) { return (int64_t)(int8_t)r->textureKind; }},
      {"freea", [](const ObjectNode*, const LayerImage* r) { return r->freeA; }},
      {"freeb", [](const ObjectNode*, const LayerImage* r) { return r->freeB; }},
  };
  // The values are picked to expose wrong widths and signs: visible and softness have their top
  // bit set, and freea is 2 to the 40th, which would become 0 if cut to 32 bits. No z is given, so
  // the number 4 also becomes the z order.
  std::string body =
      "layer name=\"a\", number=4, file=\"\", x=-7, y=9, opacity=100, visible=0xFE, threshold=40, softness=0x8001,"
      " blend=5, scalex=12000, scaley=-3, emotex=11, emotey=-12, freec=13, freea=1099511627776, freeb=-5, mask=\"m/k\"\n";
  int k = 0;
  for (const Query& q : queries)
    body += "layerinfo name=\"a\", number=4, " + std::string(q.key) + "=1, out=v1000[" + std::to_string(k++) + "]\n";
  // A later query in the order never answers before an earlier one.
  body += "layerinfo name=\"a.4\", freeb=1, x=1, out=v1000[40]\n";
  // The mask path is text, so it needs a string output and stays out of the integer table.
  body += "layerinfo name=\"a.4\", mask=1, out=v1001[0]\n";
  // A query with nothing asked still writes its output: element 41 goes from 99 to 0.
  body += "layerinfo name=\"a.4\", out=v1000[41]\n";
  // A missing layer: 0, 0.0 or "" by the output's type.
  body += "layerinfo name=\"nothing\", exists=1, out=v1000[42]\n";
  body += "layerinfo name=\"nothing\", mask=1, out=v1001[1]\n";
  body += "layerinfo name=\"nothing\", x=1, out=v1002[3]\n";
  // The outputs are filled with other values first, so that a 0, 0.0 or "" found later proves the
  // command wrote it.
  ASSERT_NO_FATAL_FAILURE(Run(body, [] {
    SetNumberElement(1000, 41, 99);
    SetNumberElement(1000, 42, 99);
    SetStringElement(1001, 1, "old");
    SetElementFromDouble(1002, 3, 2.5);
  }));
  EXPECT_TRUE(reports_.Codes().empty());
  const ObjectNode* n = Node("W0/a.4");
  const LayerImage* r = LayerOf(n);
  ASSERT_NE(r, nullptr);
  k = 0;
  for (const Query& q : queries) EXPECT_EQ(I(k++), q.read(n, r)) << q.key;
  EXPECT_EQ(I(1), -2);  // the visible byte is signed
  // 0x8001 is 32769, which as a signed 16-bit value is 32769 - 65536 = -32767.
  EXPECT_EQ(I(4), -32767);
  EXPECT_EQ(I(7), 4);
  // x answers although freeb was written first in the command: the order of the queries decides,
  // not the order of the arguments.
  EXPECT_EQ(I(40), -7);
  EXPECT_EQ(S(0), "m/k");
  EXPECT_EQ(I(41), 0);
  EXPECT_EQ(I(42), 0);
  EXPECT_EQ(S(1), "");
  EXPECT_EQ(GetDoubleElement(1002, 3), 0.0);
}

// Positions count from 1 at the highest z order: sub (4) is 1, c3 (3) is 2, c2 (2) is 3 and c1 (1)
// is 4. With search, freea and freeb are values to match; without it they are queries of their
// own.
TEST_F(LayerInfoTest, GroupQueriesCountNameAndSearchChildrenFromTheTop) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="g/", z=1, width=4, height=4
layer name="g/c1", file="", z=1, freea=5, freeb=1
layer name="g/c2", file="", z=2, freea=6, freeb=1
layer name="g/c3", file="", z=3, freea=5, freeb=2
layer name="g/sub/", z=4, width=2, height=2
layerinfo name="g/", count=1, out=v1000[0]
layerinfo name="g/", childname=1, n=1, out=v1001[0]
layerinfo name="g/", childname=1, n=4, out=v1001[1]
layerinfo name="g/", childname=1, n=6, out=v1000[1]
layerinfo name="g/", childgroup=1, n=1, out=v1000[2]
layerinfo name="g/", childgroup=1, n=2, out=v1000[3]
layerinfo name="g/", search=1, freea=5, out=v1000[4]
layerinfo name="g/", search=1, freea=5, freeb=1, out=v1000[5]
layerinfo name="g/", search=1, freeb=2, n=3, out=v1000[6]
layerinfo name="g/", search=1, freea=5, n=5, out=v1000[7]
layerinfo name="g/", search=1, out=v1000[8]
layerinfo name="g/c1", search=1, count=1, freea=9, out=v1000[9]
layerinfo name="g/c1", count=1, childname=1, n=1, out=v1000[10]
)"));
  EXPECT_TRUE(reports_.Codes().empty());
  // The nested group counts as a child like the three plain layers.
  EXPECT_EQ(I(0), 4);
  EXPECT_EQ(S(0), "sub");
  EXPECT_EQ(S(1), "c1");
  EXPECT_EQ(I(1), 0);  // no such position: skipped, nothing later present
  // childgroup tells whether the child at that position is a group: sub is, c3 at position 2 is
  // not.
  EXPECT_EQ(I(2), 1);
  EXPECT_EQ(I(3), 0);
  EXPECT_EQ(I(4), 2);   // c3 at position 2 (sub is on top)
  // c3 has the free value A of 5 too, but its B is 2, so the search goes on to position 4.
  EXPECT_EQ(I(5), 4);   // c1 matches both
  EXPECT_EQ(I(6), -1);  // from position 3 on, no free value B of 2
  EXPECT_EQ(I(7), -1);  // start beyond the count
  EXPECT_EQ(I(8), 0);   // nothing to search by
  EXPECT_EQ(I(9), 5);   // a plain path skips the group queries: free value A
  // The 9 given with freea is not compared or stored here; it merely asks for the value, which is
  // 5.
  EXPECT_EQ(I(10), 0);
}

// Window points are taken back through the parents: p starts at 100 + 10 = 110 across and 50 + 20
// = 70 down, so (113, 77) is its pixel (3, 7). The colour query takes p1 and p2 as coordinates
// inside the layer itself.
TEST_F(LayerInfoTest, PixelQueriesThroughNestedGroupsAndWithoutPixels) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layerinfo name="g/h/p", wpixel=0, p1=113, p2=77, out=v1000[0]
layerinfo name="g/h/p", wcolour=0, p1=113, p2=77, out=v1000[1]
layerinfo name="g/h/p", walpha=0, p1=113, p2=77, out=v1000[2]
layerinfo name="g/h/p", wpixel=0, p1=110, p2=70, out=v1000[3]
layerinfo name="g/h/p", wpixel=0, p1=109, p2=70, out=v1000[4]
layerinfo name="g/h/p", wpixel=0, p1=121, p2=77, out=v1000[5]
layerinfo name="g/h/p", wpixel=0, out=v1000[6]
layerinfo name="g/h/p", wpixel=0, p1=640, p2=1, out=v1000[7]
layerinfo name="g/h/p", wpixel=9, p1=113, p2=77, out=v1000[8]
layerinfo name="g/h/p", colour=1, p1=3, p2=7, out=v1000[9]
layerinfo name="g/h/p", colour=1, p1=11, p2=7, out=v1000[10]
layerinfo name="bare", colour=1, p1=0, p2=0, out=v1000[11]
layerinfo name="bare", wcolour=0, p1=0, p2=0, out=v1000[12]
layerinfo name="bare", bounds=1, p1=1, out=v1000[13]
layerinfo name="at", wpixel=0, out=v1000[14]
)",
      [] {
        LayerImage* g = CreateImageObject("W0/g", 64, 64, 1);
        g->x = 100;
        g->y = 50;
        LayerImage* h = CreateImageObject("W0/g/h", 32, 32, 1);
        h->x = 10;
        h->y = 20;
        // 11 x 8 at (0, 0) of h: opaque white at (3, 7), half-transparent
        // at (10, 2), fully transparent elsewhere.
        MakeLayer("W0/g/h/p", 11, 8, [](int x, int y) -> uint32_t {
          if (x == 3 && y == 7) return 0xFFFFFFFFu;
          if (x == 10 && y == 2) return 0x80123456u;
          return 0x00ABCDEFu;
        });
        MakeBlankLayer("W0/bare", 2);
        // Placed at (5, 5) so that the cursor at (5, 6) falls on it when no point is given. The
        // low bits hold y * 2 + x, which tells which of the four pixels was read.
        MakeLayer(
            "W0/at", 2, 2, [](int x, int y) { return 0x01000000u * 7 + (uint32_t)(y * 2 + x); }, {.z = 3, .x = 5, .y = 5});
      }));
  EXPECT_TRUE(reports_.Codes().empty());
  // The same -1 also means that there is no pixel to answer from; the colour and alpha queries on
  // the next two lines tell the cases apart.
  EXPECT_EQ(I(0), -1);  // opaque white: the whole word is -1
  EXPECT_EQ(I(1), 16777215);
  EXPECT_EQ(I(2), 255);
  // A fully transparent pixel inside the layer still gives its stored word; being outside the
  // rectangle is what gives -1.
  EXPECT_EQ(I(3), (int32_t)0x00ABCDEF);
  EXPECT_EQ(I(4), -1);
  // 121 - 110 is column 11, one past the last column of the 11 wide layer.
  EXPECT_EQ(I(5), -1);
  EXPECT_EQ(I(6), -1);  // the cursor (5, 6) lies outside the layer
  EXPECT_EQ(I(7), -1);  // outside the window
  EXPECT_EQ(I(8), -1);  // window 3 does not exist here
  EXPECT_EQ(I(9), 16777215);
  EXPECT_EQ(I(10), -1);
  EXPECT_EQ(I(11), -1);  // a record without pixels answers -1
  EXPECT_EQ(I(12), -1);
  EXPECT_EQ(I(13), -1);
  EXPECT_EQ(I(14), 7 * 0x01000000 + 2);  // the cursor (5, 6): column 0, row 1
}

// p1 picks the edge: 1 top, 2 bottom, 3 left, 4 right. p2 is an alpha that a pixel must exceed to
// count, and without it the pixels of alpha 0 are left out.
TEST_F(LayerInfoTest, BoundingBoxOfPixelsAboveTheThreshold) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layerinfo name="p", bounds=1, p1=1, out=v1000[0]
layerinfo name="p", bounds=1, p1=2, out=v1000[1]
layerinfo name="p", bounds=1, p1=3, out=v1000[2]
layerinfo name="p", bounds=1, p1=4, out=v1000[3]
layerinfo name="p", bounds=1, p1=5, out=v1000[4]
layerinfo name="p", bounds=1, p1=4, p2=128, out=v1000[5]
layerinfo name="p", bounds=1, p1=1, p2=200, out=v1000[6]
layerinfo name="p", bounds=1, p1=0x100000001, out=v1000[7]
)",
      [] {
        // Two pixels count: (3, 7) with alpha 200 and (10, 2) with alpha 128. Their box runs from
        // column 3 to 10 and from row 2 to 7.
        MakeLayer("W0/p", 12, 8, [](int x, int y) -> uint32_t {
          if (x == 3 && y == 7) return 0xC8000000u;
          if (x == 10 && y == 2) return 0x80000000u;
          return 0x00FFFFFFu;
        });
      }));
  // Edge 5 does not exist and gives 0. Above 128 just (3, 7) remains, so the right edge moves from
  // 10 to 3; above 200 nothing remains, hence -1. The last p1 has 1 in its low 32 bits, and 0
  // instead of 2 shows that it is compared in full width.
  const int64_t want[] = {2, 7, 3, 10, 0, 3, -1, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(I(k), want[k]) << k;
}

// Unlike the window queries, which fall back to the cursor, a query by image point has no
// substitute for a missing p2.
TEST_F(LayerInfoTest, ImagePointWithoutBothParametersIsFatal) {
  ASSERT_NO_FATAL_FAILURE(Run("layer name=\"p\", file=\"\", z=1\nlayerinfo name=\"p\", colour=1, p1=0, out=v1000[0]\n"
      "layerinfo name=\"p\", exists=1, out=v1000[1]\n"));
  ASSERT_EQ(reports_.Codes().size(), 1u);
  EXPECT_EQ(reports_.Codes()[0], 101295u);
  EXPECT_EQ(I(1), 0);  // the script stopped at the report
}

// Deleting a group takes its whole subtree along, while a missing layer or group is passed over
// without a report.
TEST_F(LayerInfoTest, DeletingLeavesGroupsAndMissingLayers) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="face", number=2, file="", z=2
layer name="face", file="", z=3
layer name="grp/", z=4, width=8, height=8
layer name="grp/in/", z=1, width=4, height=4
layer name="grp/in/deep", file="", z=1
layer name="grp/leaf", file="", z=2
layerdel name="face", number=2
layerdel name="grp/"
layerdel name="missing"
layerdel name="missing/"
layerinfo name="face", number=2, exists=1, out=v1000[0]
layerinfo name="face", exists=1, out=v1000[1]
layerinfo name="grp/", exists=1, out=v1000[2]
)"));
  EXPECT_TRUE(reports_.Codes().empty());
  EXPECT_EQ(Node("W0/face.2"), nullptr);
  EXPECT_NE(Node("W0/face"), nullptr);
  // Mode 1 looks for the group, so a group left behind would be found here.
  EXPECT_EQ(Node("W0/grp", 1), nullptr);
  EXPECT_EQ(Node("W0/grp/leaf"), nullptr);
  EXPECT_EQ(I(0), 0);
  EXPECT_EQ(I(1), 1);
  EXPECT_EQ(I(2), 0);
  ObjectNode* w0 = Node("W0", 1);
  ASSERT_NE(w0, nullptr);
  // The count and the child list are checked together, since both must change when a node is
  // unlinked.
  EXPECT_EQ(w0->childCount, 1);
  EXPECT_EQ(w0->firstChild, Node("W0/face"));
  // The deepest node went first, the group last; every node asked the
  // windows to forget it.
  ASSERT_EQ(g_forgotten.size(), 5u);
}

// Sharing gives both nodes one record with a count of 2. Deleting a lowers it to 1 and must leave
// the pixels alone.
TEST_F(LayerInfoTest, SharedRecordSurvivesUntilItsLastNodeIsDeleted) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(layer name="a", file="", z=1
layer name="b", share="a", z=2
layerdel name="a"
)"));
  LayerImage* b = L("W0/b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Node("W0/a"), nullptr);
  EXPECT_EQ(b->refCount, 1);
  ASSERT_NE(b->pixels, nullptr);
  EXPECT_EQ(b->pixels[0], kTransparentPixel);
  // The second delete frees the record: the sanitizers see any later use.
  ObjectNode* bn = Node("W0/b");
  // The area is marked first, while the node and its record still exist to tell where the layer
  // was. After the next call bn and b dangle.
  MarkObjectDirty(bn);
  DestroyObjectNode(bn);
  EXPECT_EQ(Node("W0/b"), nullptr);
}

TEST_F(LayerInfoTest, DeleteMarksTheCoveredAreaAndDropsReferences) {
  // Kept to compare addresses after the script has deleted the node; it must not be followed then.
  ObjectNode* gone = nullptr;
  ASSERT_NO_FATAL_FAILURE(Run(R"(layerdel name="g/"
layerdel name="x"
)",
      [&] {
        ResetDirtyRegions(g_LayerTree->firstChild);
        LayerImage* w0 = L("W0", 1);
        w0->hasDirty = 0;
        LayerImage* g = CreateImageObject("W0/g", 30, 20, 1);
        g->x = 100;
        g->y = 200;
        MakeLayer("W0/g/inner", 10, 10, SolidFill(0xFF000000u), {.x = 5, .y = 5});
        MakeLayer("W0/x", 4, 3, SolidFill(0xFF000000u), {.z = 2, .x = 10, .y = 20});
        gone = Node("W0/x");
        g_CaptureLayer = gone;
        // Reset once more after building, so that what is marked at the end comes from the two
        // deletions.
        ResetDirtyRegions(g_LayerTree->firstChild);
      }));
  EXPECT_TRUE(reports_.Codes().empty());
  EXPECT_EQ(g_CaptureLayer, nullptr);
  ASSERT_FALSE(g_forgotten.empty());
  // x is deleted by the second command, so its node is the last one reported.
  EXPECT_EQ(g_forgotten.back(), gone);
  const LayerImage* w0 = L("W0", 1);
  ASSERT_TRUE(w0->hasDirty);
  // The union of the group's canvas and the layer's rectangle.
  EXPECT_EQ(w0->dirtyRect.x0, 10);
  EXPECT_EQ(w0->dirtyRect.y0, 20);
  EXPECT_EQ(w0->dirtyRect.x1, 129);
  EXPECT_EQ(w0->dirtyRect.y1, 219);
}

// P holds integers and F floats, and the results go back into F, x at 31 and y at 32. A call
// without f is accepted and must not report anything.
TEST_F(LayerInfoTest, ScreenPositionFromThePlacementArrays) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(let v1003[5] = 640
let v1003[6] = 480
layerpos p=v1003[0], f=v1002[0]
let v1003[7] = 1
let v1004[13] = f: 100
let v1004[18] = f: 50
let v1004[16] = f: 200
let v1004[14] = f: 10
layerpos p=v1003[0], f=v1004[0]
layerpos p=v1003[0]
let v1006[1] = 1
let v1005[27] = f: 100
let v1005[13] = f: 10
let v1005[20] = f: 100
let v1005[16] = f: 100
layerpos p=v1006[0], f=v1005[0]
let v1006[4] = 1
let v1005[24] = f: 100
let v1005[22] = f: 5
layerpos p=v1006[0], f=v1005[0]
)"));
  EXPECT_TRUE(reports_.Codes().empty());
  // With just the size 640 x 480 given, the position is its centre, 640 / 2 and 480 / 2.
  EXPECT_EQ(GetDoubleElement(1002, 31), 320.0);
  EXPECT_EQ(GetDoubleElement(1002, 32), 240.0);
  EXPECT_EQ(GetDoubleElement(1002, 33), 0.0);
  EXPECT_EQ(GetDoubleElement(1002, 34), 0.0);
  // A 33-element array receives the two positions only.
  EXPECT_EQ(GetDoubleElement(1004, 31), 0.0);
  EXPECT_EQ(GetDoubleElement(1004, 32), 10.0);
  // Group branch: 100 units of F[27] double z, F[24] of 100 then makes it
  // 1: x = (10 + 5) * 1 with F[20] = 100 %; scale x = F[16] * z.
  EXPECT_EQ(GetDoubleElement(1005, 31), 15.0);
  EXPECT_EQ(GetDoubleElement(1005, 33), 100.0);
}

// The same first call as in the group part above, in a test of its own because the second call
// there overwrites its results.
TEST_F(LayerInfoTest, ScreenPositionDoublesPerHundredUnits) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(let v1006[1] = 1
let v1005[27] = f: 100
let v1005[13] = f: 10
let v1005[20] = f: 100
let v1005[16] = f: 100
layerpos p=v1006[0], f=v1005[0]
)"));
  EXPECT_TRUE(reports_.Codes().empty());
  // F[27] = 100 makes z 2, so x is 10 * 2 = 20 and the scale below is 100 * 2 = 200.
  EXPECT_EQ(GetDoubleElement(1005, 31), 20.0);
  EXPECT_EQ(GetDoubleElement(1005, 33), 200.0);
}

}  // namespace
