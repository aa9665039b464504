// Dirty regions: clipping and rejection, marks travelling up through groups
// in each ancestor's coordinates, the pending visibility and opacity pass,
// bounding boxes within a frame and the reset between frames.
#include <gtest/gtest.h>
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"

namespace {

// Builds a small layer tree under W0, makes one mark or one update pass at a time and reads the
// resulting boxes straight from the layer records. Positions are relative to the parent node, and
// box edges are inclusive, so x 100 with width 20 ends at 119. Boxes accumulate until
// ResetDirtyRegions is called, so a test with several marks must reset between them to see the
// last one alone.
class DirtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateStandingNodes(), 0);
    w0 = FindObjectByPath(g_LayerTree, "W0", 1);
    Layer(w0, 0, 0, 640, 480);
    // Building the tree must not count as a change, because the pending pass is checked against a
    // flag that starts at 0.
    g_SceneChanged = 0;
  }
  void TearDown() override { DestroyObjectTrees(); }
  // W0 already has its record from the standing nodes.
  static LayerImage* Layer(ObjectNode* n, int64_t x, int64_t y, int32_t w, int32_t h) {
    LayerImage* r = LayerOf(n) ? LayerOf(n) : AttachNewLayerRecord(n);
    r->x = x;
    r->y = y;
    r->width = w;
    r->height = h;
    return r;
  }
  // The parent is taken from the path, so a group must be created before the nodes below it.
  ObjectNode* Node(const char* path, uint8_t group, int64_t x, int64_t y, int32_t w, int32_t h) {
    ObjectNode* n = CreateObjectNode(g_LayerTree, path, group, 0);
    Layer(n, x, y, w, h);
    return n;
  }
  static void ExpectRect(const DirtyRect& r, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
  }
  ObjectNode* w0 = nullptr;
};

TEST_F(DirtyTest, AddDirtyRectClipsOrRejects) {
  struct Case {
    DirtyRect in;
    int result;
    DirtyRect out;
  } cases[] = {
      {{640, 0, 700, 10}, -1, {-999999999, -999999999, -999999999, -999999999}},
      {{0, 480, 10, 500}, -1, {-999999999, -999999999, -999999999, -999999999}},
      {{-20, -20, -1, 5}, -1, {-999999999, -999999999, -999999999, -999999999}},
      {{-5, -6, 700, 500}, 0, {0, 0, 639, 479}},
      {{10, 20, 30, 40}, 0, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    // AddDirtyRect writes the clipped or emptied rectangle back through its pointer, so it gets a
    // copy and the table stays intact.
    DirtyRect r = c.in;
    EXPECT_EQ(AddDirtyRect(w0, &r), c.result);
    ExpectRect(r, c.out.x0, c.out.y0, c.out.x1, c.out.y1);
  }
  // Only the accepted ones were merged, into one bounding box.
  ExpectRect(LayerOf(w0)->dirtyRect, 0, 0, 639, 479);
  EXPECT_EQ(LayerOf(w0)->dirtyCount, 1);
  EXPECT_EQ(AddDirtyRect(nullptr, nullptr), -1);
}

TEST_F(DirtyTest, MarksTravelUpThroughGroups) {
  ObjectNode* leaf = Node("W0/a", 0, 100, 50, 20, 10);
  MarkObjectDirty(leaf);
  ExpectRect(LayerOf(w0)->dirtyRect, 100, 50, 119, 59);
  EXPECT_EQ(LayerOf(leaf)->hasDirty, 0);  // its own image did not change

  // Without this reset the next box would be the union of both marks, 100,50 to 129,69.
  ResetDirtyRegions(g_LayerTree->firstChild);
  ObjectNode* g = Node("W0/g", 1, 10, 10, 200, 200);
  ObjectNode* inner = Node("W0/g/b", 0, 100, 50, 20, 10);
  MarkObjectDirty(inner);
  ExpectRect(LayerOf(g)->dirtyRect, 100, 50, 119, 59);
  // The group stands at 10,10, so the leaf's 100,50 becomes 110,60 one level up, while the group's
  // own box keeps the leaf's coordinates.
  ExpectRect(LayerOf(w0)->dirtyRect, 110, 60, 129, 69);

  // A mark in the next frame replaces the old box instead of growing it.
  ResetDirtyRegions(g_LayerTree->firstChild);
  EXPECT_EQ(LayerOf(w0)->needsRedraw, 0);
  EXPECT_TRUE(IsEmptyDirtyRect(LayerOf(w0)->drawRect));
  MarkObjectDirty(leaf);
  ExpectRect(LayerOf(w0)->dirtyRect, 100, 50, 119, 59);
  EXPECT_EQ(LayerOf(w0)->needsRedraw, 1);
}

TEST_F(DirtyTest, ZeroSizeGroupTakesMarksUnclipped) {
  ObjectNode* g = Node("W0/g", 1, 0, 0, 0, 0);
  ObjectNode* leaf = Node("W0/g/a", 0, -50, 3000, 10, 10);
  MarkObjectDirty(leaf);
  // A group of size 0 has no edges to clip against, so even a negative x survives: -50 + 10 - 1 =
  // -41.
  ExpectRect(LayerOf(g)->dirtyRect, -50, 3000, -41, 3009);
}

// Each child but the first fails one condition of its own and lies further right and down.
// Counting one wrongly would stretch the box, for example to 254,254 for the tiles.
TEST_F(DirtyTest, GroupRemarkSkipsHiddenAndMaskedChildren) {
  ObjectNode* g = Node("W0/g", 1, 0, 0, 300, 300);
  Node("W0/g/shown", 0, 10, 10, 5, 5);
  LayerOf(Node("W0/g/hidden", 0, 100, 100, 5, 5))->visible = 0;
  LayerOf(Node("W0/g/clear", 0, 120, 120, 5, 5))->opacity = 0;
  LayerImage* masked = LayerOf(Node("W0/g/masked", 0, 200, 200, 5, 5));
  strcpy(masked->maskPath, "W0/m");
  masked->maskThreshold = 0;
  LayerOf(Node("W0/g/tiles", 0, 250, 250, 5, 5))->textureKind = 1;
  MarkChildrenDirty(g);
  ExpectRect(LayerOf(g)->dirtyRect, 10, 10, 14, 14);
}

TEST_F(DirtyTest, PendingVisibilityAndOpacity) {
  ObjectNode* leaf = Node("W0/a", 0, 30, 40, 8, 8);
  LayerImage* r = LayerOf(leaf);
  // The same visibility again marks nothing.
  r->pendingVisible = 1;
  r->pendingVisibleFlag = 1;
  UpdateDirtyRegions(g_LayerTree->firstChild);
  EXPECT_EQ(g_SceneChanged, 0);
  EXPECT_EQ(LayerOf(w0)->hasDirty, 0);
  EXPECT_EQ(r->pendingVisibleFlag, 0);

  // Both changes are applied in one pass. The layer ends up hidden, yet its area is still marked,
  // because the parent has to redraw the pixels it leaves behind.
  r->pendingVisible = 0;
  r->pendingVisibleFlag = 1;
  r->pendingOpacity = 100;
  r->pendingOpacityFlag = 1;
  UpdateDirtyRegions(g_LayerTree->firstChild);
  EXPECT_EQ(g_SceneChanged, 1);
  EXPECT_EQ(r->visible, 0);
  EXPECT_EQ(r->opacity, 100);
  ExpectRect(LayerOf(w0)->dirtyRect, 30, 40, 37, 47);
}

TEST_F(DirtyTest, ExtremePositionsDoNotWrap) {
  // The right edge would be INT64_MAX + 7, which does not fit in 64 bits. The mark still returns
  // 0, so a rejected rectangle is not an error for the caller.
  ObjectNode* leaf = Node("W0/a", 0, INT64_MAX - 2, INT64_MIN + 1, 10, 10);
  EXPECT_EQ(MarkObjectDirty(leaf), 0);
  EXPECT_EQ(LayerOf(w0)->hasDirty, 0);  // far outside: rejected, not wrapped onto the image
}

TEST_F(DirtyTest, UnionDrawRectAndFullRedraw) {
  LayerImage* r = LayerOf(w0);
  // The empty box holds -999999999 in each edge, so a plain minimum would keep that value. The
  // union has to take over the first real box whole.
  r->drawRect = EmptyDirtyRect();
  r->dirtyRect = DirtyRect{5, 6, 7, 8};
  UnionDrawRect(r);
  ExpectRect(r->drawRect, 5, 6, 7, 8);
  r->dirtyRect = DirtyRect{1, 10, 2, 11};
  UnionDrawRect(r);
  ExpectRect(r->drawRect, 1, 6, 7, 11);
  // The flag outranks the collected boxes: the result is the full 640x480 image, and the flag is
  // cleared so that it acts once.
  r->fullRedraw = 1;
  UnionDrawRect(r);
  EXPECT_EQ(r->fullRedraw, 0);
  ExpectRect(r->drawRect, 0, 0, 639, 479);
}

}  // namespace
