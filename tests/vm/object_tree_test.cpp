// Object trees: a full node of 4096 children against a reference model
// (insert, find, re-order, swap, delete), the key index's invariants, the
// path walks over two-byte characters, layer swapping and the standing
// nodes with their records.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/menu_record.h"
#include "scene/object_tree.h"
#include "vm/script_thread.h"
#include "recording_hosts.h"
#include "engine_fixture.h"

namespace {

class ObjectTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCoreFloor(); }
  void TearDown() override {
    ResetSceneFloor();
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    ResetCoreFloor();
  }
  ReportRecorder reports_;
};

struct ModelChild {
  ObjectNode* node;
  std::string name;
  bool group;
  int64_t z;
  uint64_t seq;  // order of the last insertion into the list
};

// Every index entry in key order and every bucket where its top byte says.
void CheckIndex(const ObjectNode* parent) {
  int n = parent->indexedCount;
  ASSERT_EQ(parent->bucketStarts[256], n);
  for (int i = 1; i < n; ++i) ASSERT_LE(parent->indexKeys[i - 1], parent->indexKeys[i]) << i;
  for (int i = 0; i < n; ++i) ASSERT_EQ(parent->indexKeys[i], parent->indexNodes[i]->nameKey) << i;
  int start = 0;
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(parent->bucketStarts[b], start) << b;
    for (int k = 0; k < parent->bucketCounts[b]; ++k) ASSERT_EQ(parent->indexKeys[start + k] >> 24, (uint32_t)b);
    start += parent->bucketCounts[b];
  }
  ASSERT_EQ(start, n);
}

void CheckAgainstModel(ObjectNode* parent, std::vector<ModelChild> model) {
  ASSERT_EQ(parent->childCount, (int)model.size());
  ASSERT_EQ(parent->indexedCount, (int)model.size());
  ASSERT_NO_FATAL_FAILURE(CheckIndex(parent));
  std::stable_sort(model.begin(), model.end(), [](const ModelChild& a, const ModelChild& b) {
    return a.z != b.z ? a.z < b.z : a.seq < b.seq;
  });
  ObjectNode* c = parent->firstChild;
  const ObjectNode* prev = nullptr;
  for (const ModelChild& m : model) {
    ASSERT_EQ(c, m.node) << m.name;
    ASSERT_EQ(c->prevSibling, prev);
    ASSERT_EQ(c->z, m.z);
    ASSERT_STREQ(c->name, m.name.c_str());
    prev = c;
    c = c->nextSibling;
  }
  ASSERT_EQ(c, nullptr);
  ASSERT_EQ(parent->lastChild, prev);
  for (const ModelChild& m : model) {
    std::string path = "W0/" + m.name;
    ASSERT_EQ(FindObjectByPath(g_LayerTree, path.c_str(), m.group ? 1 : 0), m.node) << m.name;
    ASSERT_EQ(FindObjectByPath(g_LayerTree, path.c_str(), m.group ? 0 : 1), nullptr) << m.name;
    ASSERT_EQ(FindObjectByPath(g_LayerTree, path.c_str(), 2), m.node) << m.name;
  }
}

// Names that share hash buckets, differ in one byte and carry two-byte
// characters whose second byte is '/' or '.'.
std::string ChildName(int i) {
  switch (i % 4) {
    case 0: return "n" + std::to_string(i);
    case 1: return "\x95/" + std::to_string(i);
    case 2: return std::to_string(i) + ".\x83\x2E";
    default: return "layer_" + std::to_string(i * 7919);
  }
}

TEST_F(ObjectTreeTest, FullNodeAgainstReferenceModel) {
  ASSERT_EQ(CreateStandingNodes(), 0);
  ObjectNode* w0 = FindObjectByPath(g_LayerTree, "W0", 1);
  std::mt19937 rng(20261212);
  std::vector<ModelChild> model;
  uint64_t seq = 0;
  for (int i = 0; i < kObjectChildMax; ++i) {
    ModelChild m{nullptr, ChildName(i), i % 5 == 0, (int64_t)(rng() % 41) - 20, seq++};
    m.node = CreateObjectNode(g_LayerTree, ("W0/" + m.name).c_str(), m.group, m.z);
    ASSERT_NE(m.node, nullptr) << i;
    ASSERT_NE(AttachNewLayerRecord(m.node), nullptr);
    model.push_back(m);
  }
  ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(w0, model));
  // The index has no room for a 4097th child: refused, nothing changed.
  EXPECT_EQ(CreateObjectNode(g_LayerTree, "W0/one_more", 0, 0), nullptr);
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{100010});
  EXPECT_EQ(w0->childCount, kObjectChildMax);

  // Re-ordering and swapping names keep the list and the index in step.
  for (int round = 0; round < 600; ++round) {
    ModelChild& a = model[rng() % model.size()];
    ModelChild& b = model[rng() % model.size()];
    if (round % 3 == 0) {
      a.z = (int64_t)(rng() % 41) - 20;
      ASSERT_EQ(SetObjectZ(a.node, a.z), 1);
      a.seq = seq++;
    } else if (&a != &b) {
      ASSERT_EQ(SwapLayers(a.node, b.node, 0), 0);
      std::swap(a.name, b.name);
      std::swap(a.z, b.z);
      a.seq = seq++;
      b.seq = seq++;
    }
  }
  ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(w0, model));

  // Deleting half of them, as the layer delete does.
  std::shuffle(model.begin(), model.end(), rng);
  std::vector<std::string> gone;
  while (model.size() > kObjectChildMax / 2) {
    ModelChild m = model.back();
    model.pop_back();
    ASSERT_EQ(RemoveChildFromIndex(w0, m.node), 0);
    UnlinkChild(w0, m.node);
    ReleaseLayerRecord(LayerOf(m.node));
    m.node->extension = nullptr;
    FreeObjectNodeTree(m.node);
    gone.push_back("W0/" + m.name);
  }
  ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(w0, model));
  for (const std::string& path : gone) ASSERT_EQ(FindObjectByPath(g_LayerTree, path.c_str(), 2), nullptr) << path;
  // The freed places take new children again.
  ASSERT_NE(CreateObjectNode(g_LayerTree, "W0/again", 0, 0), nullptr);
  ASSERT_NE(AttachNewLayerRecord(FindObjectByPath(g_LayerTree, "W0/again", 0)), nullptr);
}

// A lead byte takes the byte after it, '/' included; bytes outside the
// lead ranges (0xA0, 0xC7, 0xC8, 0xFD) are single characters.
TEST_F(ObjectTreeTest, TwoByteCharactersInPathWalks) {
  ASSERT_EQ(CreateStandingNodes(), 0);
  ASSERT_NE(CreateObjectNode(g_LayerTree, "W0/\xB1/", 0, 1), nullptr);      // one component "\xB1/"
  ASSERT_NE(CreateObjectNode(g_LayerTree, "W0/\xC7", 1, 1), nullptr);       // a group "\xC7"
  ASSERT_NE(CreateObjectNode(g_LayerTree, "W0/\xC7/\xE0/x", 0, 1), nullptr);  // in it: "\xE0/x"
  ObjectNode* a = FindObjectByPath(g_LayerTree, "W0/\xB1/", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "\xB1/");
  ObjectNode* g = FindObjectByPath(g_LayerTree, "W0/\xC7", 1);
  ASSERT_NE(g, nullptr);
  ObjectNode* x = FindObjectByPath(g_LayerTree, "W0/\xC7/\xE0/x", 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->parent, g);
  EXPECT_STREQ(x->name, "\xE0/x");
  // A missing group inside a path is silent for lookups, 100230 for creation.
  EXPECT_EQ(FindObjectByPath(g_LayerTree, "W0/\xA0/x", 0), nullptr);
  EXPECT_TRUE(reports_.Codes().empty());
  EXPECT_EQ(CreateObjectNode(g_LayerTree, "W0/\xA0/x", 0, 1), nullptr);
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{100230});
}

ObjectNode* LayerNode(const char* path, uint8_t group, int64_t z, int64_t x, int64_t y, int32_t w, int32_t h) {
  ObjectNode* n = CreateObjectNode(g_LayerTree, path, group, z);
  LayerImage* r = AttachNewLayerRecord(n);
  r->x = x;
  r->y = y;
  r->xHundredths = x * 100;
  r->yHundredths = y * 100;
  r->width = w;
  r->height = h;
  return n;
}

TEST_F(ObjectTreeTest, SwapLayersByMode) {
  g_ScreenGeometry.logicalWidth = 320;
  g_ScreenGeometry.logicalHeight = 240;
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(CreateStandingNodes(), 0);
    ObjectNode* w0 = FindObjectByPath(g_LayerTree, "W0", 1);
    ObjectNode* a = LayerNode("W0/a", 0, 5, 10, 20, 4, 3);
    ObjectNode* d = LayerNode("W0/d", 0, 7, 0, 0, 1, 1);
    ObjectNode* b = LayerNode("W0/b", 0, 9, 100, 50, 8, 2);
    LayerImage *ra = LayerOf(a), *rb = LayerOf(b);
    ra->visible = 0;
    ra->opacity = 100;
    ra->maskThreshold = 50;
    ra->maskSoftness = 7;
    ra->blendMode = 3;
    ResetDirtyRegions(w0);
    ASSERT_EQ(SwapLayers(a, b, mode), 0);
    // Names and draw order follow the exchange.
    EXPECT_EQ(FindObjectByPath(g_LayerTree, "W0/b", 0), a);
    EXPECT_EQ(FindObjectByPath(g_LayerTree, "W0/a", 0), b);
    EXPECT_EQ(a->z, 9);
    EXPECT_EQ(b->z, 5);
    EXPECT_EQ(w0->firstChild, b);
    EXPECT_EQ(b->nextSibling, d);
    EXPECT_EQ(w0->lastChild, a);
    // Both old areas are marked in W0.
    const DirtyRect& dr = LayerOf(w0)->dirtyRect;
    EXPECT_EQ(dr.x0, 10);
    EXPECT_EQ(dr.y0, 20);
    EXPECT_EQ(dr.x1, 107);
    EXPECT_EQ(dr.y1, mode == 0 ? 51 : 52);  // a at b's old place reaches row 52
    EXPECT_EQ(ra->x, mode >= 1 ? 100 : 10);
    EXPECT_EQ(rb->y, mode >= 1 ? 20 : 50);
    EXPECT_EQ(ra->xHundredths, mode >= 1 ? 10000 : 1000);
    EXPECT_EQ(rb->visible, mode == 2 ? 0 : 1);
    EXPECT_EQ(rb->opacity, mode == 2 ? 100 : 256);
    EXPECT_EQ(rb->maskThreshold, mode == 2 ? 50 : 256);
    EXPECT_EQ(rb->maskSoftness, mode == 2 ? 7 : 0);
    EXPECT_EQ(rb->blendMode, mode == 2 ? 3 : 0);
    EXPECT_EQ(ra->opacity, mode == 2 ? 256 : 100);
    DestroyObjectTrees();
  }
}

// A group swapped with a leaf keeps being a group under its new name, in
// another parent's index.
TEST_F(ObjectTreeTest, SwapLayersAcrossParents) {
  ASSERT_EQ(CreateStandingNodes(), 0);
  ObjectNode* g = LayerNode("W0/g", 1, 1, 0, 0, 10, 10);
  ObjectNode* inner = LayerNode("W0/g/in", 0, 3, 1, 1, 2, 2);
  ObjectNode* top = LayerNode("W0/top", 1, 2, 5, 5, 2, 2);
  ASSERT_EQ(SwapLayers(inner, top, 1), 0);
  EXPECT_EQ(FindObjectByPath(g_LayerTree, "W0/g/top", 0), inner);
  EXPECT_EQ(FindObjectByPath(g_LayerTree, "W0/in", 1), top);
  EXPECT_EQ(top->parent->name, std::string("W0"));
  EXPECT_EQ(inner->parent, g);
  EXPECT_EQ(inner->z, 2);
  EXPECT_EQ(top->z, 3);
  EXPECT_EQ(LayerOf(inner)->x, 5);
  ASSERT_NO_FATAL_FAILURE(CheckIndex(g));
  ASSERT_NO_FATAL_FAILURE(CheckIndex(FindObjectByPath(g_LayerTree, "W0", 1)));
  EXPECT_EQ(SwapLayers(nullptr, top, 2), 0);
}

TEST_F(ObjectTreeTest, StandingNodesAndTheirRecords) {
  g_ScreenGeometry.logicalWidth = 64;
  g_ScreenGeometry.logicalHeight = 48;
  ASSERT_EQ(CreateStandingNodes(), 0);
  EXPECT_TRUE(reports_.Codes().empty());
  LayerImage* top = LayerOf(g_LayerTree);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->width, 64);
  EXPECT_EQ(top->bufferHeight, 48);
  EXPECT_EQ(top->pixels, nullptr);
  EXPECT_STREQ(g_LayerBasePath, "W0");
  ObjectNode* w0 = FindObjectByPath(g_LayerTree, "W0", 1);
  ASSERT_NE(w0, nullptr);
  EXPECT_EQ(w0->z, 1);
  LayerImage* r = LayerOf(w0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 64);
  EXPECT_EQ(r->height, 48);
  EXPECT_EQ(r->bufferWidth, 64);
  EXPECT_EQ(r->bufferHeight, 48);
  EXPECT_EQ(r->refCount, 1);
  ASSERT_NE(r->pixels, nullptr);
  EXPECT_EQ(r->pixels, r->ownedBuffer);
  for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(r->pixels[i], 0u) << i;
  EXPECT_EQ(r->hasDirty, 1);
  EXPECT_EQ(r->fullRedraw, 1);
  EXPECT_EQ(r->dirtyRect.x1, 63);
  EXPECT_EQ(r->dirtyRect.y1, 47);

  ObjectNode* system = FindObjectByPath(g_ThreadTree, "SYSTEM", 0);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(((ScriptThreadRecord*)system->extension)->systemThread, 1);
  ASSERT_NE(FindObjectByPath(g_SoundTree, "S0", 1), nullptr);

  ObjectNode* m0 = FindObjectByPath(g_MenuTree, "M0", 1);
  ASSERT_NE(m0, nullptr);
  EXPECT_EQ(m0->z, 0);
  EXPECT_STREQ(g_MenuBasePath, "M0");
  MenuItemRecord* menu = (MenuItemRecord*)m0->extension;
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->text, "M0");
  EXPECT_EQ(menu->visible, 1);
  EXPECT_EQ(menu->enabled, 256);
  EXPECT_EQ(menu->checked, 0);
  EXPECT_EQ(menu->identifier, 0);
  ASSERT_NE(g_MenuTree->extension, nullptr);
  EXPECT_EQ(((MenuItemRecord*)g_MenuTree->extension)->text, nullptr);
}

// A window too wide for an image: the size box and 100010, W0 without
// pixels, and the other trees are still built.
TEST_F(ObjectTreeTest, StandingLayerTooWide) {
  g_ScreenGeometry.logicalWidth = 8193;
  g_ScreenGeometry.logicalHeight = 10;
  EXPECT_NE(CreateStandingNodes(), 0);
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{100010});
  ASSERT_EQ(reports_.BoxTexts().size(), 1u);
  EXPECT_EQ(reports_.BoxTexts()[0], "ＣＧサイズが大きすぎます。X=8193, Y=10");
  LayerImage* r = LayerOf(FindObjectByPath(g_LayerTree, "W0", 1));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pixels, nullptr);
  EXPECT_EQ(r->ownedBuffer, nullptr);
  EXPECT_NE(FindObjectByPath(g_MenuTree, "M0", 1), nullptr);
  EXPECT_NE(FindObjectByPath(g_MenuTree, "M0", 1)->extension, nullptr);
}

TEST_F(ObjectTreeTest, MenuRecordText) {
  ASSERT_EQ(CreateStandingNodes(), 0);
  EXPECT_EQ(AttachMenuRecord(nullptr, "x"), nullptr);
  ObjectNode* item = CreateObjectNode(g_MenuTree, "M0/item", 0, 1);
  // A text longer than the buffer is cut on a character boundary.
  std::string text = "a";
  for (int i = 0; i < 200; ++i) text += "\x83\x41";
  MenuItemRecord* r = AttachMenuRecord(item, text.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(item->extension, r);
  EXPECT_EQ(strlen(r->text), (size_t)kMenuTextSize - 2);  // 1 + 2 * 129 = 259 bytes
  EXPECT_EQ(memcmp(r->text, text.data(), strlen(r->text)), 0);
  EXPECT_TRUE(reports_.Codes().empty());
}

}  // namespace
