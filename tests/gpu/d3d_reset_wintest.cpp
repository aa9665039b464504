// Device resets, failed set-ups and the captures around them, with our
// KZEmote.dll bound as the program binds it, judged by what is still alive
// afterwards. Every device the renderer makes is handed to the E-mote
// driver's creation; a wrapper there holds one reference of its own on the
// device and on its Direct3D object, so that after a cycle the release of
// that reference tells whether anything else (a tile, a surface, the
// library's driver) still holds the old device. The pictures are judged
// against what the sprite drawing samples and against the same scene before
// the reset: every layer drawn, and the character where it stood, animating.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "core/screen_geometry.h"
#include "d3d_reset_fixture_win.h"
#include "emote_model_write.h"
#include "gpu/d3d_commands.h"
#include "gpu/emote_keep.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "process_win.h"
#include "scene/layer_delete.h"

using gpu_test::ColoursWithin;
using gpu_test::SampledLayer;
using gpu_test::SampleLayer;

namespace {

using D3DReset = gpu_test::D3DResetFixture;
using gpu_test::Background;
using gpu_test::g_held;
using gpu_test::Held;

uint32_t Warm(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(120 + 3 * x) << 16 | (uint32_t)(200 - 2 * y) << 8 | (uint32_t)(60 + x + y);
}
uint32_t Clear(int32_t, int32_t) { return 0; }

using gpu_test::kEyeOpen;
using gpu_test::kFace;

HRESULT WINAPI FailingCreateEffect(LPDIRECT3DDEVICE9, LPCVOID, UINT, const D3DXMACRO*, LPD3DXINCLUDE, DWORD,
                                   LPD3DXEFFECTPOOL, LPD3DXEFFECT* effect, LPD3DXBUFFER* errors) {
  if (effect) *effect = nullptr;
  if (errors) *errors = nullptr;
  return E_FAIL;
}


// A reset forced at the same size (as a full-screen switch asks it) and one
// that follows a change of window 0's width, with textured layers, a
// textured layer that lost its pixels between them and an E-mote character
// halfway into its blink: afterwards no reference to the old device is left
// anywhere, every layer with pixels has tiles of the new device and is
// drawn, the character stands where it stood at the same point of its blink
// and goes on blinking.
TEST_F(D3DReset, AResetLeavesNothingOfTheOldDeviceAndEveryLayerAndTheCharacterDrawn) {
  struct Case {
    const char* name;
    int32_t width;
  } cases[] = {{"forced at the same size", kW}, {"window 0 made narrower", kW - 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, StartRenderer());
    LayerImage* bg = Textured("bg", 0, 0, 0, kW, kH, Background);
    LayerImage* lost = Textured("lost", 1, 300, 200, 40, 40, Warm);
    LayerImage* top = Textured("top", 2, 100, 40, 40, 40, Warm);
    LayerImage* chara = Chara("chara", 3, 120, true);
    ASSERT_NE(chara, nullptr);
    chara->emoteOffsetX = 10000;  // 100 pixels right of the middle
    CaptureLayer();
    // 30 of the character's 120 frames: the eyes half closed.
    FrameAfter(0);
    std::vector<uint32_t> before;
    for (int i = 0; i < 10; ++i) before = FrameAfter(50);
    // The lost layer's pixels went (a failed reload); its tiles stay until the reset.
    std::free(lost->ownedBuffer);
    lost->ownedBuffer = lost->pixels = nullptr;
    ASSERT_EQ(1u, g_held.size());

    window.width = g_ScreenGeometry.logicalWidth = c.width;
    forceReset = 1;
    CaptureAtWindowSize();
    std::vector<uint32_t> after = FrameAfter(0);
    EXPECT_EQ(0, forceReset);
    EXPECT_EQ(1, g_GpuDrawing);
    ASSERT_EQ(2u, g_held.size()) << "the reset made one new device";
    EXPECT_EQ(g_held[1].device, g_D3DRenderer.device);
    EXPECT_EQ(OldDevicesStillHeld(), (std::vector<ULONG>{0, 0})) << "references to the old device and its object";
    IDirect3DDevice9* now = g_D3DRenderer.device;
    EXPECT_TRUE(OnDevice(bg, now));
    EXPECT_TRUE(OnDevice(top, now));
    EXPECT_TRUE(OnDevice(chara, now));
    EXPECT_TRUE(NoTiles(lost));
    ASSERT_NE(0u, chara->emotePlayer) << "the character is there again";
    EXPECT_EQ(kTextureKindEmote, chara->textureKind);

    const int32_t w = c.width;
    SampledLayer bgs = SampleLayer(bg, kW, kH);
    EXPECT_TRUE(ColoursWithin({after[5 * (size_t)w + 5]}, {bgs.canvas[5 * (size_t)kW + 5]}, 1, 4)) << "background";
    EXPECT_TRUE(ColoursWithin({after[60 * (size_t)w + 120]}, {before[60 * (size_t)kW + 120]}, 1, 4)) << "top";
    const int32_t cx = w / 2 + 100, cy = kH / 2, eyeX = cx - 24 + 7, eyeY = cy - 20 + 6;
    const int32_t bx = kW / 2 + 100, bEyeX = bx - 24 + 7;
    EXPECT_EQ(kFace, At(after, w, cx, cy));
    EXPECT_TRUE(ColoursWithin({At(after, w, eyeX, eyeY)}, {At(before, kW, bEyeX, eyeY)}, 1, 2))
        << "the blink goes on from where it stood";
    EXPECT_NE(kEyeOpen, At(after, w, eyeX, eyeY));
    // And the character animates: closed at 60 frames, open again at 120.
    std::vector<uint32_t> later;
    for (int i = 0; i < 10; ++i) later = FrameAfter(50);
    EXPECT_EQ(kFace, At(later, w, eyeX, eyeY)) << "eyes closed";
    for (int i = 0; i < 21; ++i) later = FrameAfter(50);
    EXPECT_EQ(kEyeOpen, At(later, w, eyeX, eyeY)) << "eyes open again";
    EXPECT_TRUE(Boxes().empty());

    // The next case starts from nothing.
    ReleaseAllEmotePlayers();
    g_CaptureLayer = nullptr;
    ReleaseRenderTextures();
    ReleaseD3DResources();
    EXPECT_EQ(OldDevicesStillHeld(), (std::vector<ULONG>{0, 0}));
    g_held.clear();
    for (const char* n : {"W0/bg", "W0/lost", "W0/top", "W0/chara", "W0/capture"})
      DeleteObjectSubtree(FindObjectByPath(g_LayerTree, n, 0));
    window.width = g_ScreenGeometry.logicalWidth = kW;
  }
}

// A set-up that fails part way, at start-up or in a reset, leaves no
// Direct3D object: every device made is let go by everything but this
// test's own reference, the renderer holds nothing, the E-mote driver is
// gone, and after a failed reset no tile is left on any layer.
TEST_F(D3DReset, AFailedSetUpLeavesNoDirect3DObject) {
  struct Case {
    const char* name;
    bool reset;
    bool failEffect;     // the effect cannot be made
    int32_t resetWidth;  // 0: no read-back surface can be made
  } cases[] = {
      {"start-up, effect", false, true, kW},
      {"reset, effect", true, true, kW},
      {"reset, read-back surface", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_GpuDrawing = 1;
    g_held.clear();
    LayerImage* bg = nullptr;
    LayerImage* chara = nullptr;
    if (!c.reset) {
      g_D3DX.createEffect = FailingCreateEffect;
      EXPECT_EQ(1, StartRenderer());
    } else {
      ASSERT_EQ(0, StartRenderer());
      bg = Textured("bg", 0, 0, 0, kW, kH, Background);
      chara = Chara("chara", 1, 120, true);
      ASSERT_NE(chara, nullptr);
      CaptureLayer();
      FrameAfter(0);
      if (c.failEffect) g_D3DX.createEffect = FailingCreateEffect;
      window.width = g_ScreenGeometry.logicalWidth = c.resetWidth;
      forceReset = 1;
      EXPECT_EQ(0, RenderFrameD3D());
      EXPECT_EQ(0, g_GpuDrawing) << "fell back to CPU drawing";
    }
    g_D3DX.createEffect = realCreateEffect_;
    window.width = g_ScreenGeometry.logicalWidth = kW;
    EXPECT_TRUE(NothingOfDirect3D());
    ASSERT_FALSE(g_held.empty());
    for (Held& h : g_held) {
      EXPECT_EQ(0u, h.device->Release()) << "references left on a device";
      EXPECT_EQ(0u, h.direct3d ? h.direct3d->Release() : 0u) << "references left on a Direct3D object";
      h = Held{};
    }
    g_held.clear();
    if (c.reset) {
      EXPECT_TRUE(NoTiles(bg));
      EXPECT_TRUE(NoTiles(chara));
      EXPECT_EQ(0u, chara->emotePlayer);
      EXPECT_EQ(0, KeptEmoteSourceCount()) << "no character waits for a device any more";
      g_CaptureLayer = nullptr;
      for (const char* n : {"W0/bg", "W0/chara", "W0/capture"}) DeleteObjectSubtree(FindObjectByPath(g_LayerTree, n, 0));
    }
  }
}

// An E-mote layer that has no tile yet (no texture request came) over a
// textured background: the background stays in the capture, the character
// is drawn over it, and the layer has its tile afterwards.
TEST_F(D3DReset, ACharacterWithoutATileDoesNotEraseWhatLiesBelow) {
  ASSERT_EQ(0, StartRenderer());
  LayerImage* bg = Textured("bg", 0, 0, 0, kW, kH, Background);
  LayerImage* chara = Chara("chara", 1, 120, false);
  ASSERT_NE(chara, nullptr);
  ASSERT_TRUE(NoTiles(chara));
  CaptureLayer();
  std::vector<uint32_t> got = FrameAfter(0);
  SampledLayer bgs = SampleLayer(bg, kW, kH);
  for (size_t at : {(size_t)5 * kW + 5, (size_t)300 * kW + 600, (size_t)(kH / 2) * kW + 100})
    EXPECT_TRUE(ColoursWithin({got[at]}, {bgs.canvas[at]}, 1, 4)) << at % kW << ", " << at / kW;
  EXPECT_EQ(kFace, At(got, kW, kW / 2, kH / 2));
  EXPECT_EQ(kEyeOpen, At(got, kW, kW / 2 - 24 + 7, kH / 2 - 20 + 6));
  EXPECT_TRUE(OnDevice(chara, g_D3DRenderer.device));
  EXPECT_TRUE(Boxes().empty());
}

// The CG command's capture of one layer: with window 0 grown before the
// reset came the target gets what the back buffer holds at the back
// buffer's size; with 16-bit textures the capture still reads back; when
// the read-back cannot be made the target keeps its own pixels.
TEST_F(D3DReset, TheCaptureNeverLeavesABufferOfNothing) {
  struct Case {
    const char* name;
    int32_t grow;
    bool sixteen;
    bool noReadBack;
  } cases[] = {{"window grown by 8", 8, false, false},
               {"16-bit textures", 0, true, false},
               {"no read-back surface", 0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_UserSettings.textures16Bit = c.sixteen ? 1 : 0;
    ASSERT_EQ(0, StartRenderer());
    LayerImage* layer = Textured("layer", 1, 30, 20, 40, 30, Warm);
    LayerImage* target = Leaf("target", 5, 0, 0, 16, 8, Clear);
    ObjectNode* targetNode = FindObjectByPath(g_LayerTree, "W0/target", 0);
    for (int32_t i = 0; i < 16 * 8; ++i) target->pixels[i] = 0xFF00FF00u;
    window.width = g_ScreenGeometry.logicalWidth = kW + c.grow;
    IDirect3DSurface9* readBack = g_D3DRenderer.readBack;
    if (c.noReadBack) g_D3DRenderer.readBack = nullptr;
    EXPECT_EQ(0, CaptureScreenToLayer(FindObjectByPath(g_LayerTree, "W0/layer", 0), targetNode));
    g_D3DRenderer.readBack = readBack;
    window.width = g_ScreenGeometry.logicalWidth = kW;
    if (c.noReadBack) {
      EXPECT_EQ(16, target->width);
      EXPECT_EQ(8, target->height);
      EXPECT_EQ(std::vector<uint32_t>(16 * 8, 0xFF00FF00u), Pixels(target)) << "its own pixels";
    } else {
      ASSERT_EQ(kW, target->width);
      ASSERT_EQ(kH, target->height);
      std::vector<uint32_t> got = Pixels(target);
      EXPECT_EQ(0u, got[(size_t)200 * kW + 300]) << "cleared where nothing was drawn";
      int tolerance = c.sixteen ? 20 : 4;
      EXPECT_TRUE(ColoursWithin({got[(size_t)(20 + 15) * kW + 30 + 20]}, {Warm(20, 15)}, 1, tolerance));
      EXPECT_EQ(0xFFu, got[(size_t)(20 + 15) * kW + 30 + 20] >> 24);
    }
    ReleaseRenderTextures();
    ReleaseD3DResources();
    DeleteObjectSubtree(FindObjectByPath(g_LayerTree, "W0/layer", 0));
    DeleteObjectSubtree(targetNode);
    g_UserSettings.textures16Bit = 0;
    (void)layer;
  }
}

}  // namespace
