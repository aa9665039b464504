// Layer records: defaults, the stored form, buffer sizing and its refusals,
// sharing between nodes, blank images and group canvases.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "standing_trees_fixture.h"

namespace {

// Follows layer records through their life: attached to a node with defaults, encoded to bytes,
// given pixels, shared and released. A record can belong to several nodes and counts them in
// refCount, while the pixel buffer belongs to the record. Releasing works on the record alone, so
// the caller has to clear the node's extension pointer itself.
class LayerRecordTest : public StandingTreesTest {
 protected:
  // The report shown first in a run is the only one the dialog sees.
  uint32_t LastCode() const { return g_LastReportCode; }
};

// Copying the bytes allows any offset, whereas reading through a cast pointer would need proper
// alignment.
template <class T>
T At(const uint8_t* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

TEST_F(LayerRecordTest, NewRecordDefaultsAndStoredForm) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/a", 0, 0);
  LayerImage* r = AttachNewLayerRecord(node);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->refCount, 1);
  EXPECT_EQ(r->width, 1);
  EXPECT_EQ(r->height, 1);
  EXPECT_EQ(r->opacity, 256);
  EXPECT_EQ(r->maskThreshold, 256);
  EXPECT_EQ(r->visible, 1);
  EXPECT_EQ(r->scaleX, 10000);
  EXPECT_EQ(r->scaleY, 10000);
  EXPECT_EQ(r->saturation, 128);
  EXPECT_EQ(r->colourBalance, 0x808080);
  EXPECT_EQ(r->pixels, nullptr);
  EXPECT_EQ(r->ownedBuffer, nullptr);
  ASSERT_NE(r->maskPath, nullptr);
  EXPECT_EQ(r->maskPath[0], 0);

  // The stored form at its fixed offsets, written out independently.
  r->x = -5;
  r->blendMode = 7;
  r->freeByte = 0x5A;
  r->emotePlayer = 0x01020304;
  // The buffer starts out uninitialised, so the zero check on the tail passes only if the encoder
  // writes those bytes itself.
  uint8_t out[kLayerRecordSize];
  EncodeLayerRecord(r, out);
  EXPECT_EQ(At<int64_t>(out, 88), 1);
  EXPECT_EQ(At<int64_t>(out, 112), -5);
  EXPECT_EQ(At<int32_t>(out, 128), 128);
  EXPECT_EQ(At<int32_t>(out, 132), 0x808080);
  EXPECT_EQ(At<int32_t>(out, 136), 1);
  EXPECT_EQ(At<int32_t>(out, 140), 1);
  EXPECT_EQ(out[160], 1);
  EXPECT_EQ(At<int16_t>(out, 162), 256);
  EXPECT_EQ(At<int16_t>(out, 164), 256);
  EXPECT_EQ(out[169], 7);
  EXPECT_EQ(out[171], 1);
  EXPECT_EQ(At<int64_t>(out, 552), 10000);
  EXPECT_EQ(At<int64_t>(out, 560), 10000);
  EXPECT_EQ(At<int32_t>(out, 620), 128);
  EXPECT_EQ(At<int32_t>(out, 624), 0x808080);
  EXPECT_EQ(out[628], 0x5A);
  EXPECT_EQ(At<uint32_t>(out, 1664), 0x01020304u);
  for (size_t i = 1668; i < (size_t)kLayerRecordSize; ++i) EXPECT_EQ(out[i], 0) << i;
#if UINTPTR_MAX == 0xFFFFFFFFu
  // On the program the record itself is the stored form.
  EXPECT_EQ(std::memcmp(out, r, kLayerRecordSize), 0);
#endif
}

TEST_F(LayerRecordTest, BufferSizingAndRefusals) {
  // The size is the image plus one spare row and one spare pixel, at 4 bytes a pixel. For 3x2 that
  // is 24 + 12 + 4 = 40 bytes.
  EXPECT_EQ(PixelBufferBytes(8192, 8192), 8192ull * 4 * 8192 + 8192 * 4 + 4);
  EXPECT_EQ(PixelBufferBytes(3, 2), 3u * 4 * 2 + 3 * 4 + 4);
  struct Case {
    int32_t w, h;
    // named passes a file name along with the request, and sizeBox expects exactly one message
    // box. In this table the box comes with the width above 8192, named or not; the other refusals
    // report a code without one.
    bool named, ok, sizeBox;
    uint32_t code;
  } cases[] = {
      {8193, 1, true, false, true, 100010},  // width refused even at height 1
      {8193, 1, false, false, true, 100010},
      {100, 8193, true, false, false, 100010},  // unusable height refused before allocating
      {100, 0, false, false, false, 104030},
      {0, 10, true, false, false, 100010},
      {100, 100, true, true, false, 0},
  };
  for (const Case& c : cases) {
    // Clears the previous case's report, so that the code read below belongs to this call.
    ResetCoreFloor();
    reports_.Clear();
    uint32_t* old = (uint32_t*)malloc(16);  // a failed call must free it (ASan would report a leak)
    // The call takes over the old buffer whether it succeeds or not, so the test frees nothing but
    // the result.
    uint32_t* p = AllocPixelBuffer(old, c.w, c.h, c.named ? "a.png" : nullptr);
    EXPECT_EQ(p != nullptr, c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(LastCode(), c.code) << c.w << "x" << c.h;
    EXPECT_EQ(reports_.BoxTexts().size(), c.sizeBox ? 1u : 0u);
    free(p);
  }
  ResetCoreFloor();
  EXPECT_EQ(ReallocLayerPixels(nullptr, 5, -1), nullptr);
  EXPECT_EQ(LastCode(), 104030u);
}

TEST_F(LayerRecordTest, SharingBlankImageAndNormalizing) {
  ObjectNode* a = CreateObjectNode(g_LayerTree, "W0/a", 0, 0);
  ObjectNode* b = CreateObjectNode(g_LayerTree, "W0/b", 0, 0);
  LayerImage* r = AttachNewLayerRecord(a);
  ASSERT_EQ(ShareLayerRecord(b, r), r);
  EXPECT_EQ(r->refCount, 2);
  LayerOf(a)->opacity = 100;
  // Both nodes point to one record, so a change made through one is seen through the other.
  EXPECT_EQ(LayerOf(b)->opacity, 100);

  ASSERT_EQ(MakeEmptyImage(r, "x"), 0);
  EXPECT_EQ(r->pixels[0], kTransparentPixel);
  EXPECT_EQ(r->hasTransparency, 0);
  EXPECT_EQ(r->width, 1);

  // Three pixels cover the limits of the clean-up: alpha 0 with leftover colour becomes the one
  // transparent value, while alpha 1 and opaque black must stay as they are.
  uint32_t* buf = AllocPixelBuffer(nullptr, 3, 1, "t");
  buf[0] = 0x00FF0000;
  buf[1] = 0x01FF0000;
  buf[2] = 0xFF000000;
  InstallImageBuffer(r, buf, 3, 1);
  r->filteredCopy = (uint32_t*)malloc(16);
  // Puts the record in the state where a filtered copy is shown. Finishing the load must drop that
  // copy and point back to the owned buffer.
  r->pixels = r->filteredCopy;
  FinishImageLoad(r);
  EXPECT_EQ(r->pixels, r->ownedBuffer);
  EXPECT_EQ(r->filteredCopy, nullptr);
  EXPECT_EQ(buf[0], kTransparentPixel);
  EXPECT_EQ(buf[1], 0x01FF0000u);
  EXPECT_EQ(buf[2], 0xFF000000u);

  EXPECT_EQ(ReleaseLayerRecord(r), 1);  // b still owns it
  // The released node must let go of the record by hand, or it would keep a pointer that its count
  // no longer covers.
  a->extension = nullptr;
  EXPECT_EQ(LayerOf(b)->pixels[1], 0x01FF0000u);
  // The count reaches 0 here, so the record must not be used after this line.
  EXPECT_EQ(ReleaseLayerRecord(r), 0);
  b->extension = nullptr;
}

TEST_F(LayerRecordTest, GroupCanvasIsZeroedAndMarked) {
  LayerImage* r = CreateImageObject("W0/g", 4, 3, 5);
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r->pixels[i], 0u);
  EXPECT_EQ(r->fullRedraw, 1);
  // Edges are inclusive, so a 4x3 canvas is marked up to column 3 and row 2.
  EXPECT_EQ(r->dirtyRect.x1, 3);
  EXPECT_EQ(r->dirtyRect.y1, 2);
  ObjectNode* g = FindObjectByPath(g_LayerTree, "W0/g", 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->z, 5);
}

}  // namespace
