// Incremental equals full: after random edit sequences on a tree with
// canvas groups, zero-size groups, masks, colour filters, alpha and every
// blend mode, the frame drawn from the dirty regions alone equals the frame
// composed from nothing, byte for byte, with one and with four workers; and
// so do the own images of the canvases, and the frames after layers and
// groups are deleted as the delete command deletes them.
#include <random>
#include <string>
#include "core/startup_state.h"
#include "scene/layer_delete.h"
#include "tests/scene/compositor_fixture.h"

namespace {
using namespace scene_test;

constexpr int32_t kFrameW = 48, kFrameH = 36;

class IncrementalEqualsFull : public SceneFixture {
 protected:
  struct Item {
    ObjectNode* node;
    bool maskable;  // 16 x 12, the size of the mask layers
  };

  void Build() {
    Root(kFrameW, kFrameH);
    // Masks live in a hidden zero-size group; a hidden layer still masks.
    Pixels(Node("W0/M", 1, 1000), 0, 0, 0, 0, 0);
    Mask("W0/M/m1", 1);
    Mask("W0/M/m2", 2);
    LayerImage* empty = Pixels(Node("W0/M/m3", 0, 3), 0, 0, 16, 12, 0);
    std::free(empty->ownedBuffer);
    empty->ownedBuffer = empty->pixels = nullptr;  // a mask layer without pixels

    Group("W0/G1", 10, 8, 6, 30, 22);     // canvas
    Group("W0/G1/Z2", 5, -4, 3, 0, 0);    // zero-size inside a canvas
    Group("W0/G1/G3", 6, 12, 10, 20, 15); // canvas inside a canvas
    Group("W0/Z1", 20, 5, -3, 0, 0);      // zero-size
    Group("W0/Z1/G2", 5, 4, 4, 24, 20);   // canvas inside zero-size
    // A group without pixels (a bare record) draws nothing.
    AttachNewLayerRecord(Node("W0/N0", 1, 30))->width = 20;

    const char* leaves[] = {"W0/a", "W0/b", "W0/c", "W0/d", "W0/G1/e", "W0/G1/f", "W0/G1/Z2/g", "W0/G1/G3/h",
                            "W0/Z1/i", "W0/Z1/j", "W0/Z1/G2/k", "W0/Z1/G2/l", "W0/N0/n", "W0/G1/o"};
    int z = 0;
    for (const char* p : leaves) {
      bool maskable = (z % 3) == 0;
      int32_t w = maskable ? 16 : 1 + (int32_t)(rng() % 30), h = maskable ? 12 : 1 + (int32_t)(rng() % 24);
      LayerImage* l = Leaf(p, z++, RandPos(kFrameW), RandPos(kFrameH), w, h, 0);
      Repaint(l);
      items.push_back(Item{FindObjectByPath(g_LayerTree, p, 0), maskable});
    }
    // One far away leaf: its position does not fit in 32 bits.
    Leaf("W0/Z1/far", 99, (int64_t(1) << 32) + 5, 3, 8, 8, 0xFF00FF00u);
    // Every canvas starts wholly marked, so that its own image is composed.
    for (const char* g : {"W0/G1", "W0/G1/G3", "W0/Z1/G2"}) MarkWhole(FindObjectByPath(g_LayerTree, g, 1));
  }
  void Mask(const char* path, int z) {
    LayerImage* m = Leaf(path, z, 0, 0, 16, 12, 0);
    m->visible = 0;
    for (int32_t i = 0; i < 16 * 12; ++i) m->pixels[i] = (uint32_t)rng();
  }
  void Group(const char* path, int64_t z, int64_t x, int64_t y, int32_t w, int32_t h) {
    LayerImage* g = Pixels(Node(path, 1, z), x, y, w, h, 0);
    g->hasTransparency = 0;
  }
  int64_t RandPos(int32_t size) { return (int64_t)(rng() % (uint32_t)(size + 20)) - 12; }
  uint32_t RandPixel() {
    uint32_t p = (uint32_t)rng();
    switch (rng() % 4) {
      case 0: return p | 0xFF000000u;
      case 1: return p & 0x00FFFFFFu;
      default: return p;
    }
  }
  void Repaint(LayerImage* l) {
    if (!l->ownedBuffer) return;
    int32_t x0 = (int32_t)(rng() % (uint32_t)l->width), y0 = (int32_t)(rng() % (uint32_t)l->height);
    int32_t x1 = x0 + (int32_t)(rng() % (uint32_t)(l->width - x0)), y1 = y0 + (int32_t)(rng() % (uint32_t)(l->height - y0));
    bool solid = rng() % 2;
    uint32_t colour = RandPixel();
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) l->ownedBuffer[(size_t)y * l->width + x] = solid ? colour : RandPixel();
  }
  // Marks every leaf and canvas below a zero-size group where it stands.
  void MarkSubtree(ObjectNode* n) {
    for (ObjectNode* c = n->firstChild; c; c = c->nextSibling) {
      MarkObjectDirty(c);
      if (c->group) MarkSubtree(c);
    }
  }
  void MoveGroup(const char* path) {
    ObjectNode* g = FindObjectByPath(g_LayerTree, path, 1);
    LayerImage* r = LayerOf(g);
    if (!r) return;  // deleted
    bool zero = r->width == 0 || r->height == 0;
    zero ? MarkSubtree(g) : (void)MarkObjectDirty(g);
    r->x += (int64_t)(rng() % 11) - 5;
    r->y += (int64_t)(rng() % 11) - 5;
    zero ? MarkSubtree(g) : (void)MarkObjectDirty(g);
  }

  // A leaf, or a group with everything below it, deleted as the delete
  // command deletes it; the items below it go with it.
  void Delete() {
    static const char* kGroups[] = {"W0/G1/Z2", "W0/G1/G3", "W0/Z1/G2", "W0/Z1"};
    ObjectNode* n = nullptr;
    bool group = rng() % 3 == 0;
    if (group) n = FindObjectByPath(g_LayerTree, kGroups[rng() % 4], 1);
    if (!n && !items.empty()) {
      group = false;
      n = items[rng() % items.size()].node;
    }
    if (!n) return;
    for (size_t k = items.size(); k-- > 0;)
      for (ObjectNode* a = items[k].node; a; a = a->parent)
        if (a == n) {
          items.erase(items.begin() + (ptrdiff_t)k);
          break;
        }
    MarkDeletedLayerDirty(n, group);
    if (group) {
      DeleteObjectSubtree(n);
    } else {
      DestroyObjectNode(n);
    }
  }

  // One random change, marked as the commands mark it.
  void Edit() {
    if (deletes && rng() % 6 == 0) return Delete();
    if (items.empty()) return;
    const Item& it = items[rng() % items.size()];
    ObjectNode* n = it.node;
    LayerImage* l = LayerOf(n);
    switch (rng() % 15) {
      case 0:
        MarkObjectDirty(n);
        l->x = RandPos(kFrameW);
        l->y = RandPos(kFrameH);
        MarkObjectDirty(n);
        break;
      case 1:
        Repaint(l);
        MarkObjectDirty(n);
        break;
      case 2:
        l->pendingVisible = (uint8_t)!l->visible;
        l->pendingVisibleFlag = 1;
        break;
      case 3: {
        static const int16_t kOpacities[] = {0, 1, 127, 128, 129, 255, 256, 256, 256};
        l->pendingOpacity = kOpacities[rng() % 9];
        l->pendingOpacityFlag = 1;
        break;
      }
      case 4:
        l->blendMode = (uint8_t)(rng() % 3 == 0 ? 0 : rng() % kBlendModeCount);
        MarkObjectDirty(n);
        break;
      case 5:
        l->hasTransparency = (uint8_t)!l->hasTransparency;
        MarkObjectDirty(n);
        break;
      case 6: {
        static const char* kPaths[] = {"", "M/m1", "M/m2", "M/m3", "M/none"};
        static const int16_t kThresholds[] = {0, 1, 64, 128, 200, 255, 256};
        static const int16_t kSoftness[] = {0, 16, 100, 256};
        const char* p = it.maskable ? kPaths[rng() % 5] : (rng() % 2 ? "M/m1" : "");
        std::strcpy(l->maskPath, p);
        l->maskThreshold = it.maskable ? kThresholds[rng() % 7] : (rng() % 2 ? 0 : 256);
        l->maskSoftness = kSoftness[rng() % 4];
        MarkObjectDirty(n);
        break;
      }
      case 7: {
        static const int32_t kBalance[] = {0x808080, 0x808080, 0x000000, 0xFF8040, 0x20C0A0, 0x1000000};
        static const int32_t kSaturation[] = {128, 128, 0, 60, 200, 256};
        l->colourBalance = kBalance[rng() % 6];
        l->saturation = kSaturation[rng() % 6];
        MarkObjectDirty(n);
        break;
      }
      case 8:
        SetObjectZ(n, (int64_t)(rng() % 40));
        MarkObjectDirty(n);
        break;
      case 9: {
        static const char* kGroups[] = {"W0/G1", "W0/G1/Z2", "W0/G1/G3", "W0/Z1", "W0/Z1/G2"};
        MoveGroup(kGroups[rng() % 5]);
        break;
      }
      case 10: {
        // A group's visibility and opacity change nothing in window mode.
        static const char* kGroups[] = {"W0/G1", "W0/Z1", "W0/Z1/G2", "W0/G1/G3"};
        ObjectNode* gn = FindObjectByPath(g_LayerTree, kGroups[rng() % 4], 1);
        LayerImage* g = LayerOf(gn);
        if (!g) break;  // deleted
        if (rng() % 2) {
          g->pendingVisible = (uint8_t)!g->visible;
          g->pendingVisibleFlag = 1;
          // The dirty pass marks only the group's children; where the
          // canvas's own image is drawn (into its parent's own image), its
          // whole rectangle changes.
          MarkObjectDirty(gn);
        } else {
          // Filters of a canvas show where its own image is drawn.
          g->colourBalance = rng() % 2 ? 0x808080 : 0x40A0FF;
          g->saturation = rng() % 2 ? 128 : 30;
          MarkObjectDirty(gn);
        }
        break;
      }
      case 12: {
        // The layer command recomposes a canvas's own image, which leaves
        // the canvas marked opaque: it still only places its children here.
        static const char* kGroups[] = {"W0/G1", "W0/G1/G3", "W0/Z1/G2"};
        ObjectNode* g = FindObjectByPath(g_LayerTree, kGroups[rng() % 3], 1);
        if (g) {
          EXPECT_EQ(ComposeLayerImage(g), 0);
        }
        break;
      }
      case 13:
        // Texture tiles: drawn by Direct3D only.
        l->textureKind = (uint8_t)(l->textureKind ? 0 : 1 + rng() % 2);
        MarkObjectDirty(n);
        break;
      case 14:
        if (l->ownedBuffer) {
          MarkObjectDirty(n);
          InstallImageBuffer(l, nullptr, l->width, l->height);  // a leaf without pixels
          break;
        }
        [[fallthrough]];
      default:
        if (!it.maskable || !l->ownedBuffer) {
          // A new size: the image is replaced (and the filter copy with it).
          MarkObjectDirty(n);
          int32_t w = it.maskable ? 16 : 1 + (int32_t)(rng() % 30), h = it.maskable ? 12 : 1 + (int32_t)(rng() % 24);
          InstallImageBuffer(l, AllocPixelBuffer(nullptr, w, h, nullptr), w, h);
          for (int32_t i = 0; i < w * h; ++i) l->ownedBuffer[i] = RandPixel();
          MarkObjectDirty(n);
        }
        break;
    }
  }

  // The own image of a canvas recomposed from its marks equals one composed
  // from nothing (the canvases are recomposed every frame, as a game that
  // shows them through the layer command does).
  ::testing::AssertionResult OwnImagesMatchReference() {
    for (const char* path : {"W0/G1", "W0/Z1/G2"})
      if (FindObjectByPath(g_LayerTree, path, 1) && ComposeLayerImage(FindObjectByPath(g_LayerTree, path, 1)) != 0)
        return ::testing::AssertionFailure() << path << " failed";
    // The inner canvas was recomposed by its parent only where the parent
    // redrew it; composed itself afterwards, it owes nothing.
    if (ComposeLayerImage(FindObjectByPath(g_LayerTree, "W0/G1/G3", 1)) != 0)
      return ::testing::AssertionFailure() << "W0/G1/G3 failed";
    for (const char* path : {"W0/G1", "W0/G1/G3", "W0/Z1/G2"}) {
      ObjectNode* g = FindObjectByPath(g_LayerTree, path, 1);
      const LayerImage* r = LayerOf(g);
      std::vector<uint32_t> ref = ReferenceOwnImage(g);
      for (size_t i = 0; i < ref.size(); ++i) {
        if (r->ownedBuffer[i] != ref[i])
          return ::testing::AssertionFailure() << Dump(FindObjectByPath(g_LayerTree, "W0", 1), 0) << path << " pixel " << i % r->width << ", " << i / r->width << " is "
                                               << std::hex << r->ownedBuffer[i] << ", from scratch " << ref[i];
      }
    }
    return ::testing::AssertionSuccess();
  }

  static std::string Dump(ObjectNode* n, int depth) {
    std::string out;
    char line[400];
    for (ObjectNode* c = n->firstChild; c; c = c->nextSibling) {
      LayerImage* l = LayerOf(c);
      snprintf(line, sizeof line, "%*s%s g%d pos %lld,%lld size %dx%d vis %d op %d mode %d ht %d mask '%s' t%d s%d cb %x sat %d tex %d pix %d dirty %lld,%lld-%lld,%lld hd %d\n",
               depth * 2, "", c->name, c->group, (long long)l->x, (long long)l->y, l->width, l->height, l->visible, l->opacity,
               l->blendMode, l->hasTransparency, l->maskPath, l->maskThreshold, l->maskSoftness, l->colourBalance,
               l->saturation, l->textureKind, l->pixels != nullptr, (long long)l->dirtyRect.x0, (long long)l->dirtyRect.y0,
               (long long)l->dirtyRect.x1, (long long)l->dirtyRect.y1, l->hasDirty);
      out += line;
      if (c->group) out += Dump(c, depth + 1);
    }
    return out;
  }

  void Run(int8_t workers, int sequences, int framesPerSequence, uint32_t seed, bool ownImages = false) {
    g_WorkerCount = workers;
    ASSERT_EQ(StartDrawingWorkers(), 0);
    for (int s = 0; s < sequences; ++s) {
      rng.seed(seed + (uint32_t)s);
      items.clear();
      ASSERT_EQ(CreateStandingNodes(), 0);
      w0 = FindObjectByPath(g_LayerTree, "W0", 1);
      Build();
      for (int f = 0; f < framesPerSequence; ++f) {
        int edits = (int)(rng() % 4);
        for (int e = 0; e < edits; ++e) Edit();
        if (ownImages) {
          UpdateDirtyRegions(g_LayerTree->firstChild);
          ASSERT_TRUE(OwnImagesMatchReference()) << "sequence " << s << ", frame " << f;
        }
        ASSERT_EQ(Frame(), 0);
        ASSERT_TRUE(FrameMatchesReference()) << "sequence " << s << ", frame " << f << ", workers " << (int)workers;
        if (rng() % 8 == 0) {
          // Drawn again from nothing in the same frame: the filters must not
          // compound and the result must not change.
          MarkWhole(w0);
          ASSERT_EQ(ComposeWindowFrame(w0, 0), 0);
          ASSERT_TRUE(FrameMatchesReference()) << "redrawn, sequence " << s << ", frame " << f;
        }
        EndFrame();
      }
    }
    EXPECT_EQ(g_StopFlag, 0);
  }

  std::mt19937 rng;
  std::vector<Item> items;
  bool deletes = false;
};

TEST_F(IncrementalEqualsFull, OneWorker) { ASSERT_NO_FATAL_FAILURE(Run(1, 400, 16, 1000)); }

TEST_F(IncrementalEqualsFull, OwnImagesOfCanvases) { ASSERT_NO_FATAL_FAILURE(Run(1, 200, 16, 20000, true)); }

TEST_F(IncrementalEqualsFull, FourWorkersEveryBlendOnTheThreads) {
  int64_t saved = WorkerInlinePixels();
  SetWorkerInlinePixels(0);
  ASSERT_NO_FATAL_FAILURE(Run(4, 60, 16, 5000));
  SetWorkerInlinePixels(saved);
}

TEST_F(IncrementalEqualsFull, FourWorkersWithTheCrossover) { ASSERT_NO_FATAL_FAILURE(Run(4, 250, 16, 9000)); }

// The drawing order of the draw list (rows of a band drawn through every
// layer per step: a few, one, the whole band, the cache rule) changes
// nothing in the frame, on the producer alone and on four workers.
TEST_F(IncrementalEqualsFull, EveryDrawingOrder) {
  struct Restore {
    int64_t inlinePixels = WorkerInlinePixels();
    int32_t stepRows = DrawListStepRows();
    ~Restore() {
      SetWorkerInlinePixels(inlinePixels);
      SetDrawListStepRows(stepRows);
    }
  } restore;
  SetWorkerInlinePixels(0);
  for (int32_t step : {1, 5, 7, 0, -1})
    for (int8_t workers : {1, 4}) {
      SCOPED_TRACE("rows per step " + std::to_string(step) + ", workers " + std::to_string(workers));
      SetDrawListStepRows(step);
      StopDrawingWorkers();
      ASSERT_NO_FATAL_FAILURE(Run(workers, 12, 16, 60000 + (uint32_t)(step + 1) * 100));
      if (HasFatalFailure()) return;
    }
}

TEST_F(IncrementalEqualsFull, LayersAndGroupsDeleted) {
  deletes = true;
  ASSERT_NO_FATAL_FAILURE(Run(1, 300, 16, 40000));
}

}  // namespace
