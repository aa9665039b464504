// The CG command's copy of an E-mote character on the Direct3D device, with
// our KZEmote.dll bound as the program binds it: the image floor's effect
// moves the player and its tile to the copy, and a device reset afterwards
// leaves nothing of the old device.
#include <string>
#include <vector>
#include "d3d_reset_fixture_win.h"
#include "gpu/d3d_commands.h"
#include "image/image_effects.h"
#include "scene/layer_delete.h"

namespace {

using D3DReset = gpu_test::D3DResetFixture;
using gpu_test::Background;
using gpu_test::g_held;
using gpu_test::kFace;


// The CG command's copy (codes 8 and 9) of a character to another layer:
// the character moves whole, player and tile; the source shows nothing any
// more (not its last frame), the copy shows the character animating, and
// after a reset it is still the copy that holds it.
TEST_F(D3DReset, ACopiedCharacterMovesWhole) {
  for (int32_t code : {(int32_t)kEffectCopyWithProps, (int32_t)kEffectCopy}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(0, StartRenderer());
    Textured("bg", 0, 0, 0, kW, kH, Background);
    LayerImage* source = Chara("source", 1, 120, true);
    ASSERT_NE(source, nullptr);
    source->emoteOffsetX = -20000;  // 200 pixels left of the middle
    ObjectNode* copyNode = CreateObjectNode(g_LayerTree, "W0/copy", 0, 2);
    LayerImage* copy = AttachNewLayerRecord(copyNode);
    copy->emoteOffsetX = 20000;  // 200 pixels right of it
    CaptureLayer();
    const int32_t cy = kH / 2, left = kW / 2 - 200, right = kW / 2 + 200;
    std::vector<uint32_t> first = FrameAfter(0);
    ASSERT_EQ(kFace, At(first, kW, left, cy));
    ObjectNode* sourceNode = FindObjectByPath(g_LayerTree, "W0/source", 0);
    ASSERT_EQ(0, ApplyImageEffect(code, sourceNode, copyNode, 0, 0, 1, 1, 0, 0, 1, 0));
    EXPECT_TRUE(NoTiles(source));
    EXPECT_EQ(0u, source->emotePlayer);
    EXPECT_NE(0u, copy->emotePlayer);
    EXPECT_EQ(kTextureKindEmote, copy->textureKind);
    // The copy's own properties stay for code 9; code 8 takes the source's.
    const int32_t at = code == kEffectCopy ? right : left, gone = code == kEffectCopy ? left : right;
    std::vector<uint32_t> moved = FrameAfter(0);
    EXPECT_EQ(kFace, At(moved, kW, at, cy));
    EXPECT_NE(kFace, At(moved, kW, gone, cy)) << "a frozen picture where the character was";
    std::vector<uint32_t> later;
    for (int i = 0; i < 20; ++i) later = FrameAfter(50);
    EXPECT_EQ(kFace, At(later, kW, at - 24 + 7, cy - 20 + 6)) << "its eyes closed as it blinks";
    forceReset = 1;
    std::vector<uint32_t> reset = FrameAfter(0);
    EXPECT_NE(0u, copy->emotePlayer);
    EXPECT_EQ(0u, source->emotePlayer);
    EXPECT_EQ(kFace, At(reset, kW, at, cy));
    EXPECT_NE(kFace, At(reset, kW, gone, cy));
    EXPECT_TRUE(Boxes().empty());

    ReleaseAllEmotePlayers();
    g_CaptureLayer = nullptr;
    ReleaseRenderTextures();
    ReleaseD3DResources();
    EXPECT_EQ(OldDevicesStillHeld(), std::vector<ULONG>(2 * (g_held.size()), 0));
    g_held.clear();
    for (const char* n : {"W0/bg", "W0/source", "W0/copy", "W0/capture"})
      DeleteObjectSubtree(FindObjectByPath(g_LayerTree, n, 0));
  }
}

}  // namespace
