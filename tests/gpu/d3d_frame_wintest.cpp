// The Direct3D frame against the CPU compositor, under Wine's Direct3D
// (llvmpipe): a scene of textured layers drawn by the frame into the
// capture layer, and the same layers composed on the CPU from what the
// sprite drawing samples. Both pictures are kept in the test results.
//
// Tolerances, per colour channel: 4 inside the layers. The two sides round
// 8-bit blending differently (the CPU kernels weigh by (A + 1) / 256 and
// shift, Direct3D divides by 255), and the rasteriser's bilinear filter
// works with 8-bit weights; together under 4 levels on the gradients used
// here, which change by at most 3 levels a pixel. 40 at the edge pixels of
// an image, where a sample mixes the image with the tile's transparent
// padding: there the fixed-function states of the add, lighten and darken
// modes treat a partly transparent texel otherwise than the CPU's alpha
// kernels do (the target's own colour is kept by the blend, not mixed).
#include <cstring>
#include <string>
#include <vector>
#include "core/screen_geometry.h"
#include "d3d_fixture_win.h"
#include "process_win.h"
#include "emote_model_write.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "engine_fixture.h"

using gpu_test::ColoursWithin;
using gpu_test::D3DFixture;
using gpu_test::ResultPath;
using gpu_test::SampledLayer;
using gpu_test::SampleLayer;
using gpu_test::SavePng;

namespace {
uint32_t Background(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(20 + x / 4) << 16 | (uint32_t)(40 + y / 2) << 8 | (uint32_t)(90 + (x + y) / 8);
}
uint32_t Warm(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(120 + 3 * x) << 16 | (uint32_t)(200 - 2 * y) << 8 | (uint32_t)(60 + x + y);
}
uint32_t Fading(int32_t x, int32_t y) { return (Warm(x, y) & 0x00FFFFFFu) | (uint32_t)(100 + 3 * x) << 24; }
uint32_t Cool(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(30 + 2 * y) << 16 | (uint32_t)(90 + x) << 8 | (uint32_t)(230 - 3 * x);
}
uint32_t MaskRamp(int32_t x, int32_t) { return 0xFF000000u | (uint32_t)(64 + 3 * x) * 0x010101u; }
uint32_t Big(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(40 + x / 4) << 16 | (uint32_t)(250 - y / 2) << 8 | (uint32_t)(60 + (x + 2 * y) / 8);
}

struct SceneLayer {
  LayerImage* layer;
  bool resample;  // composed on the CPU from its sampled canvas
};

class D3DFrame : public D3DFixture {
 protected:
  // The frame's capture, kept as NAME_gpu.png.
  std::vector<uint32_t> GpuPicture(const char* name) {
    LayerImage* cap = LayerOf(captureNode);
    EXPECT_EQ(0, RenderFrameD3D());
    std::vector<uint32_t> got = Pixels(cap);
    EXPECT_TRUE(SavePng(ResultPath(std::string(name) + "_gpu.png"), got.data(), kW, kH));
    return got;
  }
  // The CPU compositor's frame of the same layers, kept as NAME_cpu.png:
  // resampled layers become window-sized canvases at the origin, the
  // capture layer and every Direct3D-only helper (masks, second layers)
  // stay out. The layers' own records are changed; call it last.
  std::vector<uint32_t> CpuPicture(const char* name, const std::vector<SceneLayer>& layers) {
    LayerOf(captureNode)->visible = 0;
    for (const SceneLayer& s : layers) {
      LayerImage* l = s.layer;
      if (s.resample) {
        SampledLayer sampled = SampleLayer(l, kW, kH);
        uint32_t* b = AllocPixelBuffer(nullptr, kW, kH, nullptr);
        std::memcpy(b, sampled.canvas.data(), (size_t)kW * kH * 4);
        InstallImageBuffer(l, b, kW, kH);
        l->x = l->y = 0;
        l->hasTransparency = 1;
      }
      l->textureKind = 0;
    }
    LayerImage* root = LayerOf(w0);
    EXPECT_EQ(0, ComposeWindow(0, kComposeWhole | kComposeKeepMarks));
    std::vector<uint32_t> want = Pixels(root);
    EXPECT_TRUE(SavePng(ResultPath(std::string(name) + "_cpu.png"), want.data(), kW, kH));
    return want;
  }
  // Edge pixels of the layers: sampled ones from their sampling, the
  // others by their last column and row (the sample offset reaches into
  // the padding there).
  std::vector<uint8_t> Edges(const std::vector<SceneLayer>& layers) {
    std::vector<uint8_t> edge((size_t)kW * kH, 0);
    for (const SceneLayer& s : layers) {
      if (s.resample) {
        SampledLayer sampled = SampleLayer(s.layer, kW, kH);
        for (size_t i = 0; i < edge.size(); ++i) edge[i] |= sampled.edge[i];
        continue;
      }
      const LayerImage* l = s.layer;
      for (int32_t y = 0; y < l->height; ++y)
        for (int32_t x = 0; x < l->width; ++x)
          if (x == l->width - 1 || y == l->height - 1) edge[(size_t)(l->y + y) * kW + l->x + x] = 1;
    }
    return edge;
  }
};
}  // namespace

TEST_F(D3DFrame, EveryBlendModeMaskAndSecondLayerMatchTheCpuCompositor) {
  ASSERT_EQ(0, StartRenderer());
  std::vector<SceneLayer> scene;
  scene.push_back({Textured("bg", 0, 0, 0, kW, kH, Background), true});
  const int modes[] = {0, 1, 3, 5, 6, 7, 9};
  int slot = 0;
  for (int mode : modes) {
    std::string name = "mode" + std::to_string(mode);
    LayerImage* l = Textured(name.c_str(), 10 + slot, 16 + 64 * (slot % 8), 16, 40, 40, mode == 0 ? Fading : Warm);
    l->blendMode = (uint8_t)mode;
    if (mode == 0) l->opacity = 160;
    scene.push_back({l, true});
    ++slot;
  }
  // The mask: a hidden textured layer of the same size read through Pass1.
  LayerImage* mask = Textured("mask", 1, 200, 100, 40, 40, MaskRamp);
  mask->visible = 0;
  LayerImage* masked = Textured("masked", 30, 200, 100, 40, 40, Cool);
  std::strcpy(masked->maskPath, "mask");
  masked->maskThreshold = 128;
  masked->maskSoftness = 4;
  scene.push_back({masked, false});
  // The second layer: Pass0 cross-fades two tiles by the second value.
  LayerImage* second = Textured("twinB", 2, 300, 100, 40, 40, Cool);
  second->visible = 0;
  LayerImage* twin = Textured("twin", 31, 300, 100, 40, 40, Warm);
  std::strcpy(twin->secondPath, "twinB");
  twin->secondValue = 96;
  CaptureLayer();
  std::vector<uint32_t> got = GpuPicture("blend_modes");
  // What the cross-fade means, as a plain layer for the CPU.
  for (int32_t i = 0; i < 40 * 40; ++i) {
    uint32_t a = twin->pixels[i], b = second->pixels[i], mix = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
      int ca = (int)((a >> (8 * k)) & 0xFF), cb = (int)((b >> (8 * k)) & 0xFF);
      mix |= (uint32_t)((ca * 160 + cb * 96 + 128) / 256) << (8 * k);
    }
    twin->pixels[i] = mix;
  }
  twin->secondPath[0] = 0;
  scene.push_back({twin, true});
  std::vector<uint8_t> edges = Edges(scene);
  std::vector<uint32_t> want = CpuPicture("blend_modes", scene);
  EXPECT_TRUE(ColoursWithin(got, want, kW, 4, &edges, 40));
  // The capture is the target as drawn: nothing is left of the marker.
  for (uint32_t p : got) ASSERT_NE(0x12345678u, p);
}

// Subtraction draws the layer out of the target (target minus layer), the
// opposite order from the CPU's mode 2: it is checked on its own.
TEST_F(D3DFrame, SubtractTakesTheLayerFromTheTarget) {
  ASSERT_EQ(0, StartRenderer());
  LayerImage* bg = Textured("bg", 0, 0, 0, kW, kH, Background);
  LayerImage* sub = Textured("sub", 1, 100, 50, 40, 40, Warm);
  sub->blendMode = 2;
  CaptureLayer();
  std::vector<uint32_t> got = GpuPicture("subtract");
  SampledLayer s = SampleLayer(sub, kW, kH);
  SampledLayer b = SampleLayer(bg, kW, kH);
  std::vector<uint32_t> want((size_t)kW * kH);
  for (size_t i = 0; i < want.size(); ++i) {
    uint32_t d = b.canvas[i], src = s.canvas[i], out = 0;
    int a = (int)(src >> 24), da = (int)(d >> 24);
    for (int k = 0; k < 3; ++k) {
      // The background drawn over the cleared (black) target first.
      int cd = ((int)((d >> (8 * k)) & 0xFF) * da + 127) / 255, cs = (int)((src >> (8 * k)) & 0xFF);
      int v = cd - (cs * a + 127) / 255;
      out |= (uint32_t)(v < 0 ? 0 : v) << (8 * k);
    }
    want[i] = out;
  }
  std::vector<uint8_t> edges(want.size());
  for (size_t i = 0; i < edges.size(); ++i) edges[i] = s.edge[i] | b.edge[i];
  EXPECT_TRUE(ColoursWithin(got, want, kW, 4, &edges, 40));
}

TEST_F(D3DFrame, ScaleAndRotationAboutThePivotMatchTheSampledLayers) {
  ASSERT_EQ(0, StartRenderer());
  std::vector<SceneLayer> scene;
  scene.push_back({Textured("bg", 0, 0, 0, kW, kH, Background), true});
  LayerImage* big = Textured("scaled", 1, 20, 20, 40, 40, Warm);
  big->scaleX = big->scaleY = 20000;
  scene.push_back({big, true});
  LayerImage* small = Textured("shrunk", 2, 150, 20, 40, 40, Cool);
  small->scaleX = 5000;
  small->scaleY = 7500;
  scene.push_back({small, true});
  LayerImage* turned = Textured("turned", 3, 300, 60, 40, 40, Warm);
  turned->rotation[2] = 9000.0f;  // a quarter turn about the centre (the pivot the upload sets)
  scene.push_back({turned, true});
  LayerImage* tilted = Textured("tilted", 4, 420, 160, 40, 40, Cool);
  tilted->rotation[2] = 3000.0f;
  tilted->xHundredths += 25;  // a quarter pixel off the grid
  scene.push_back({tilted, true});
  CaptureLayer();
  std::vector<uint32_t> got = GpuPicture("scale_rotation");
  std::vector<uint8_t> edges = Edges(scene);
  // The turned quad's sides cross pixel centres at an angle: the
  // rasteriser and the software walk may take a side pixel differently.
  for (int pass = 0; pass < 1; ++pass) {
    std::vector<uint8_t> grown = edges;
    for (int32_t y = 1; y + 1 < kH; ++y)
      for (int32_t x = 1; x + 1 < kW; ++x)
        if (edges[(size_t)y * kW + x])
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) grown[(size_t)(y + dy) * kW + x + dx] = 1;
    edges = grown;
  }
  std::vector<uint32_t> want = CpuPicture("scale_rotation", scene);
  EXPECT_TRUE(ColoursWithin(got, want, kW, 4, &edges, 255));
  // Inside the turned layer the picture is the layer turned: its top-left
  // pixel now shows at the top-right of the square.
  EXPECT_TRUE(ColoursWithin({got[(size_t)(60 + 2) * kW + 300 + 37]}, {Warm(2, 2)}, 1, 8));
}

TEST_F(D3DFrame, ALayerLargerThanOneTileIsDrawnWhole) {
  ASSERT_EQ(0, StartRenderer());
  std::vector<SceneLayer> scene;
  LayerImage* big = Textured("big", 0, 10, 20, 600, 300, Big);
  EXPECT_EQ(2, big->tileColumns);
  EXPECT_EQ(2, big->tileRows);
  EXPECT_EQ(512u, big->tileWidths[0]);
  EXPECT_EQ(128u, big->tileWidths[1]);
  EXPECT_EQ(256u, big->tileHeights[0]);
  EXPECT_EQ(64u, big->tileHeights[1]);
  scene.push_back({big, true});
  CaptureLayer();
  std::vector<uint32_t> got = GpuPicture("large_layer");
  std::vector<uint8_t> edges = Edges(scene);
  std::vector<uint32_t> want = CpuPicture("large_layer", scene);
  EXPECT_TRUE(ColoursWithin(got, want, kW, 4, &edges, 40));
  // Across the tile seams the picture runs on without a gap.
  EXPECT_TRUE(ColoursWithin({got[(size_t)100 * kW + 10 + 511], got[(size_t)100 * kW + 10 + 512]},
                            {Big(511, 80), Big(512, 80)}, kW, 4));
  EXPECT_TRUE(ColoursWithin({got[(size_t)(20 + 255) * kW + 300], got[(size_t)(20 + 256) * kW + 300]},
                            {Big(290, 255), Big(290, 256)}, kW, 4));
}

// 16-bit tiles hold 4 bits a channel: each pixel lies within one step (17
// levels) of the CPU's, and error diffusion keeps the average of every
// 8 × 8 block within 3 levels of it, where plain rounding would leave
// whole bands off by up to half a step.
TEST_F(D3DFrame, SixteenBitTilesAreDitheredCloseToTheCpuPicture) {
  g_UserSettings.textures16Bit = 1;
  g_UserSettings.ditherTextures = 1;
  ASSERT_EQ(0, StartRenderer()) << (Boxes().empty() ? "" : Boxes()[0]);
  std::vector<SceneLayer> scene;
  LayerImage* big = Textured("big", 0, 0, 0, kW, kH, Big);
  scene.push_back({big, true});
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3D_OK, static_cast<IDirect3DTexture9*>(big->textureSlots[0])->GetLevelDesc(0, &desc));
  EXPECT_EQ(D3DFMT_A4R4G4B4, desc.Format);
  CaptureLayer();
  std::vector<uint32_t> got = GpuPicture("sixteen_bit");
  std::vector<uint8_t> edges = Edges(scene);
  std::vector<uint32_t> want = CpuPicture("sixteen_bit", scene);
  EXPECT_TRUE(ColoursWithin(got, want, kW, 17, &edges, 40));
  int worst = 0;
  for (int32_t by = 0; by + 8 <= kH - 8; by += 8)
    for (int32_t bx = 0; bx + 8 <= kW - 8; bx += 8)
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int32_t y = by; y < by + 8; ++y)
          for (int32_t x = bx; x < bx + 8; ++x) {
            size_t i = (size_t)y * kW + x;
            sum += (int)((got[i] >> (8 * k)) & 0xFF) - (int)((want[i] >> (8 * k)) & 0xFF);
          }
        int mean = (sum < 0 ? -sum : sum) / 64;
        if (mean > worst) worst = mean;
      }
  EXPECT_LE(worst, 3);
}

// A forced reset (as a window-size change sets it) re-creates the device
// with the window's new size and uploads every textured layer again; the
// capture of the old size receives nothing meanwhile, and back at the old
// size the capture equals the one before.
TEST_F(D3DFrame, AResetRecreatesTheDeviceAndUploadsEveryLayerAgain) {
  ASSERT_EQ(0, StartRenderer());
  LayerImage* bg = Textured("bg", 0, 0, 0, kW, kH, Background);
  LayerImage* top = Textured("top", 1, 100, 40, 40, 40, Fading);
  top->opacity = 200;
  LayerImage* cap = CaptureLayer();
  std::vector<uint32_t> before = GpuPicture("reset_before");
  window.width = g_ScreenGeometry.logicalWidth = 320;
  forceReset = 1;
  for (int32_t i = 0; i < kW * kH; ++i) cap->pixels[i] = 0x12345678u;
  EXPECT_EQ(0, RenderFrameD3D());
  EXPECT_EQ(0, forceReset);
  EXPECT_EQ(320, g_D3DRenderer.backBufferWidth);
  EXPECT_EQ(1, g_GpuDrawing);
  EXPECT_NE(nullptr, bg->textureSlots[0]);
  EXPECT_NE(nullptr, top->textureSlots[0]);
  EXPECT_EQ(0x12345678u, cap->pixels[0]) << "a capture of another size receives nothing";
  window.width = g_ScreenGeometry.logicalWidth = kW;
  forceReset = 1;
  std::vector<uint32_t> after = GpuPicture("reset_after");
  EXPECT_EQ(kW, g_D3DRenderer.backBufferWidth);
  EXPECT_TRUE(before == after);
  EXPECT_TRUE(Boxes().empty());
}

// A reset whose set-up fails falls back to CPU drawing with its message,
// and the frame then leaves the capture alone.
TEST_F(D3DFrame, AFailedResetFallsBackToCpuDrawing) {
  ASSERT_EQ(0, StartRenderer());
  Textured("bg", 0, 0, 0, kW, kH, Background);
  LayerImage* cap = CaptureLayer();
  window.width = g_ScreenGeometry.logicalWidth = 0;  // no read-back surface can be made for it
  forceReset = 1;
  for (int32_t i = 0; i < kW * kH; ++i) cap->pixels[i] = 0x12345678u;
  EXPECT_EQ(0, RenderFrameD3D());
  EXPECT_EQ(0, g_GpuDrawing);
  EXPECT_EQ(0, g_UserSettings.filterMode);
  EXPECT_EQ(nullptr, g_D3DRenderer.device);
  EXPECT_EQ(0x12345678u, cap->pixels[0]);
  std::vector<std::string> shown = Boxes();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ("GPU描画が出来ませんでした。CPU描画に移行します。", shown.back());
  window.width = g_ScreenGeometry.logicalWidth = kW;
}

// Without a capture layer and with DrawToTarget off the frame does nothing,
// even when a reset is due.
TEST_F(D3DFrame, NoCaptureLayerNoFrame) {
  ASSERT_EQ(0, StartRenderer());
  IDirect3DDevice9* device = g_D3DRenderer.device;
  forceReset = 1;
  EXPECT_EQ(0, RenderFrameD3D());
  EXPECT_EQ(1, forceReset);
  EXPECT_EQ(device, g_D3DRenderer.device);
}

// An E-mote character through the Direct3D frame with our KZEmote.dll: the
// set-up makes the driver over the renderer's device, the layer's one tile
// is the back buffer's size, the player draws into it at every frame and
// the capture shows it; as its timeline runs the captures change, and they
// stand still once it has ended.
TEST_F(D3DFrame, AnEmoteCharacterIsDrawnIntoItsTileAndAnimates) {
  ASSERT_TRUE(UseEmoteLibraries());
  ASSERT_EQ(0, LoadEmoteLibrary());
  ASSERT_EQ(1, g_EmoteEnabled) << "KZEmote.dll and emotedriver.dll beside the test";
  ASSERT_EQ(0, StartRenderer());
  ASSERT_NE(0u, g_EmoteDriver);
  Textured("bg", 0, 0, 0, kW, kH, Background);
  LayerImage* chara = Leaf("chara", 1, 0, 0, 2, 2, [](int32_t, int32_t) { return 0u; });
  chara->textureKind = 2;
  std::vector<uint8_t> data = qxem::WriteModelBytes(qxem::SampleCharacter(24));
  ASSERT_EQ(0, CreateEmotePlayer(chara, data.data(), (uint32_t)data.size()));
  // What the image loader does after a player is made: scale 0, start.
  BoundEmoteEntry<EmotePlayerFloatPadFn>(222)(chara->emotePlayer, 0.0f, 0, 0);
  BoundEmoteEntry<EmotePlayerFn>(205)(chara->emotePlayer);
  chara->xHundredths = 5000;  // the character is placed by its offsets, not its position
  chara->emoteOffsetX = 10000;
  ASSERT_EQ(0, RecreateLayerTextures(chara, 0, 512, 256));
  EXPECT_EQ(1, chara->tileColumns);
  EXPECT_EQ(1, chara->tileRows);
  EXPECT_EQ((uint32_t)kW, chara->tileWidths[0]);
  EXPECT_EQ((uint32_t)kH, chara->tileHeights[0]);
  CaptureLayer();
  std::vector<uint32_t> first = GpuPicture("emote_first");
  // The character stands in the middle, moved right by its offset (100
  // pixels); around it the background shows through the transparent tile.
  SampledLayer bg = SampleLayer(LayerOf(FindObjectByPath(g_LayerTree, "W0/bg", 0)), kW, kH);
  size_t middle = (size_t)(kH / 2) * kW + kW / 2 + 100, corner = (size_t)5 * kW + 5;
  EXPECT_TRUE(ColoursWithin({first[corner]}, {bg.canvas[corner]}, 1, 4));
  EXPECT_EQ(0xF0C8A0u, first[middle] & 0xFFFFFFu);
  int changes = 0;
  std::vector<uint32_t> last = first;
  for (int i = 0; i < 12; ++i) {
    FeedEmotePlayersElapsed(50);
    std::vector<uint32_t> now = GpuPicture("emote_frame");
    changes += now != last;
    last = now;
  }
  EXPECT_GE(changes, 6);
  FeedEmotePlayersElapsed(50);
  std::vector<uint32_t> a = GpuPicture("emote_end");
  FeedEmotePlayersElapsed(50);
  EXPECT_TRUE(a == GpuPicture("emote_end"));
  ReleaseAllEmotePlayers();
  FreeEmoteLibrary();
}
