// The Direct3D work of the CG command: another layer's pixels uploaded into
// a textured layer's existing tiles (the layer's own pixels stay), and one
// layer drawn alone into the capture texture and read back into a new
// window-sized buffer of the target layer.
#include <cstring>
#include <vector>
#include "d3d_fixture_win.h"
#include "gpu/d3d_commands.h"

using gpu_test::ColoursWithin;
using gpu_test::D3DFixture;
using gpu_test::SampledLayer;
using gpu_test::SampleLayer;

namespace {
uint32_t Red(int32_t x, int32_t y) { return 0xFF000000u | (uint32_t)(150 + x) << 16 | (uint32_t)(20 + y) << 8 | 40u; }
uint32_t Blue(int32_t x, int32_t y) { return 0xFF000000u | (uint32_t)(30 + y) << 16 | (uint32_t)(60 + x) << 8 | 200u; }
}  // namespace

TEST_F(D3DFixture, PasteUploadsAnotherLayersPixelsIntoTheTiles) {
  ASSERT_EQ(0, StartRenderer());
  LayerImage* owner = Textured("owner", 1, 50, 40, 40, 30, Red);
  void* tile = owner->textureSlots[0];
  LayerImage* source = Leaf("source", 2, 0, 0, 40, 30, Blue);
  source->visible = 0;
  std::vector<uint32_t> ownPixels = Pixels(owner);
  ASSERT_EQ(0, PasteSpriteGpu(source, owner));
  EXPECT_EQ(tile, owner->textureSlots[0]) << "the tiles it had";
  EXPECT_TRUE(ownPixels == Pixels(owner)) << "the layer's own pixels stay";
  LayerImage* cap = CaptureLayer();
  ASSERT_EQ(0, RenderFrameD3D());
  // Inside the layer the frame shows the source's pixels.
  for (int32_t y = 2; y < 28; y += 5)
    for (int32_t x = 2; x < 38; x += 5)
      EXPECT_TRUE(ColoursWithin({cap->pixels[(size_t)(40 + y) * kW + 50 + x]}, {Blue(x, y)}, 1, 4)) << x << ", " << y;
  // A source smaller than the owner would be read past its end: refused.
  LayerImage* small = Leaf("small", 3, 0, 0, 10, 10, Blue);
  EXPECT_EQ(-1, PasteSpriteGpu(small, owner));
  EXPECT_EQ(-1, PasteSpriteGpu(nullptr, owner));
}

TEST_F(D3DFixture, CaptureDrawsOneLayerAloneIntoAWindowSizedBuffer) {
  ASSERT_EQ(0, StartRenderer());
  LayerImage* layer = Textured("layer", 1, 30, 20, 40, 30, Red);
  layer->opacity = 256;
  ObjectNode* targetNode = CreateObjectNode(g_LayerTree, "W0/target", 0, 5);
  LayerImage* target = AttachNewLayerRecord(targetNode);
  ASSERT_EQ(0, CaptureScreenToLayer(FindObjectByPath(g_LayerTree, "W0/layer", 0), targetNode));
  ASSERT_EQ(kW, target->width);
  ASSERT_EQ(kH, target->height);
  ASSERT_NE(nullptr, target->pixels);
  SampledLayer s = SampleLayer(layer, kW, kH);
  std::vector<uint32_t> got = Pixels(target);
  // The layer over the cleared (transparent black) target, handed over as a
  // layer image holds pixels: straight colour with the layer's alpha.
  std::vector<uint32_t> want(s.canvas.size());
  for (size_t i = 0; i < want.size(); ++i) want[i] = (s.canvas[i] >> 24) == 0 ? 0 : s.canvas[i];
  EXPECT_TRUE(ColoursWithin(got, want, kW, 4, &s.edge, 40));
  for (size_t i = 0; i < want.size(); ++i)
    if (!s.edge[i]) { ASSERT_EQ(want[i] >> 24, got[i] >> 24) << i; }
  // Where nothing was drawn the target holds what the cleared target held.
  EXPECT_EQ(0x00000000u, got[(size_t)200 * kW + 300]);
  EXPECT_EQ(0xFFu, got[(size_t)(20 + 5) * kW + 30 + 5] >> 24);
  // Without a target layer nothing is drawn or written.
  EXPECT_EQ(0, CaptureScreenToLayer(FindObjectByPath(g_LayerTree, "W0/layer", 0), nullptr));
}
