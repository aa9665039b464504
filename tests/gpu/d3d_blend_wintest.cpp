// What Direct3D draws, as the player sees it: every blend mode at several
// opacities, plain and through both effect passes, drawn by the Direct3D
// frame into the capture layer and then composed by the CPU over a CPU
// layer, against the CPU compositor drawing the same layers itself. The
// capture's alpha counts here: it decides how much of the CPU layer beneath
// shows through. Also the passes' partner textures as the effect binds them,
// a hidden or transparent group's textured children, and the renderer's
// small pieces (the BMP image of the white and black textures, the tile
// overflow box).
//
// Tolerance 4 per colour channel inside the layers, as in the frame tests.
// A layer's last column and row are left out of the table: there the
// sampling's sub-pixel offset reaches into the tile's transparent padding
// (of the mask's tile too), which is the sampling's matter, not the blend's.
#include <d3dx9.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "d3d_fixture_win.h"
#include "emote_model_write.h"
#include "gpu/d3d_effect.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "process_win.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "engine_fixture.h"

using gpu_test::ColoursWithin;
using gpu_test::D3DFixture;
using gpu_test::ResultPath;
using gpu_test::SavePng;

namespace {
constexpr int32_t kSide = 40;

// Colours kept in the middle range: no sum of a layer and what lies beneath
// passes 255, where add saturates (see the add row in the table).
uint32_t Ground(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(60 + x / 16) << 16 | (uint32_t)(90 + y / 8) << 8 | (uint32_t)(130 - x / 32);
}
uint32_t Under(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(30 + x / 8) << 16 | (uint32_t)(100 - y / 6) << 8 | (uint32_t)(40 + (x + y) / 16);
}
// Alpha from 138 to 255 across the layer.
uint32_t Top(int32_t x, int32_t y) {
  return (uint32_t)(138 + 3 * x) << 24 | (uint32_t)(40 + 2 * x) << 16 | (uint32_t)(120 - y) << 8 |
         (uint32_t)(70 + x + y);
}
uint32_t Partner(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(100 - y) << 16 | (uint32_t)(30 + 2 * x) << 8 | (uint32_t)(90 + x);
}
uint32_t MaskRamp(int32_t x, int32_t) { return 0xFF000000u | (uint32_t)(64 + 3 * x) * 0x010101u; }

enum Pass { kNoPass, kMaskPass, kSecondPass };
const char* const kPassNames[] = {"plain", "mask", "second"};
constexpr int kSecondValue = 96;

class D3DBlend : public D3DFixture {
 protected:
  // Window 0 as the player sees it: every layer composed by the CPU, the
  // capture layer among them.
  std::vector<uint32_t> Frame(const char* name) {
    EXPECT_EQ(0, ComposeWindow(0, kComposeWhole | kComposeKeepMarks));
    std::vector<uint32_t> frame = Pixels(LayerOf(w0));
    EXPECT_TRUE(SavePng(ResultPath(std::string(name) + ".png"), frame.data(), kW, kH));
    return frame;
  }
  // The capture layer as a script makes it: a transparent window-sized layer.
  void TransparentCapture() {
    LayerImage* cap = CaptureLayer();
    cap->hasTransparency = 1;
  }
  // The second layer's cross-fade as a plain layer: all four channels mixed
  // by the second value.
  static void CrossFade(LayerImage* l, const LayerImage* second) {
    for (int32_t i = 0; i < l->width * l->height; ++i) {
      uint32_t a = l->pixels[i], b = second->pixels[i], mix = 0;
      for (int k = 0; k < 4; ++k) {
        int ca = (int)((a >> (8 * k)) & 0xFF), cb = (int)((b >> (8 * k)) & 0xFF);
        mix |= (uint32_t)((ca * (256 - kSecondValue) + cb * kSecondValue + 128) / 256) << (8 * k);
      }
      l->pixels[i] = mix;
    }
    l->hasTransparency = 1;
  }
  // Marks a layer's last column and row.
  void MarkEdges(const LayerImage* l, std::vector<uint8_t>* edge) {
    for (int32_t y = 0; y < l->height; ++y)
      for (int32_t x = 0; x < l->width; ++x)
        if (x == l->width - 1 || y == l->height - 1) (*edge)[(size_t)(l->y + y) * kW + l->x + x] = 1;
  }
};
}  // namespace

// Rows of layers: each blend mode plain, with a mask and with a second
// layer over a textured background; below it, where the Direct3D target
// stays empty, normal layers straight over the CPU layer (there the capture
// itself carries them, by its alpha). Each opacity is one scene.
//
// Lighten and darken of a partly transparent texel (k = alpha × opacity
// below 1) are the one place where the blend of one draw cannot follow the
// CPU: the CPU moves the target k of the way towards max(c, target),
// Direct3D takes max(k·c, target) (darken: min(k·c + 1 − k, target)). The
// layers here are partly transparent throughout, so for these two modes the
// table asks that the result lie between the target beneath and the CPU's
// result, which also holds a transparent part to leaving the target alone
// (opaque lighten and darken are judged exactly by the frame tests).
TEST_F(D3DBlend, EveryModeOpacityAndPassDrawsAsTheCpuCompositorDoes) {
  ASSERT_EQ(0, StartRenderer());
  const int modes[] = {0, 1, 3, 5, 6, 7, 9};
  const int opacities[] = {0, 64, 128, 255};
  Leaf("ground", -10, 0, 0, kW, kH, Ground);
  LayerImage* under = Textured("under", 0, 0, 0, kW, 280, Under);
  LayerImage* mask = Textured("mask", 1, 0, 0, kSide, kSide, MaskRamp);
  mask->visible = 0;
  LayerImage* partner = Textured("partner", 2, 0, 0, kSide, kSide, Partner);
  partner->visible = 0;
  TransparentCapture();
  for (int opacity : opacities) {
    SCOPED_TRACE("opacity " + std::to_string(opacity));
    LayerOf(captureNode)->visible = 1;
    under->textureKind = 1;
    struct Case {
      LayerImage* layer;
      int mode;
      Pass pass;
    };
    std::vector<Case> cases;
    auto add = [&](int mode, Pass pass, int64_t x, int64_t y) {
      std::string name = "o" + std::to_string(opacity) + "m" + std::to_string(mode) + kPassNames[pass] +
                         std::to_string(y);
      LayerImage* l = Textured(name.c_str(), 10 + (int64_t)cases.size(), x, y, kSide, kSide, Top);
      l->blendMode = (uint8_t)mode;
      l->opacity = (int16_t)opacity;
      if (pass == kMaskPass) {
        std::strcpy(l->maskPath, "mask");
        l->maskThreshold = 128;
        l->maskSoftness = 64;
      }
      if (pass == kSecondPass) {
        std::strcpy(l->secondPath, "partner");
        l->secondValue = kSecondValue;
      }
      cases.push_back({l, mode, pass});
    };
    for (int m = 0; m < 7; ++m)
      for (int p = 0; p < 3; ++p) add(modes[m], (Pass)p, 20 + 88 * m, 20 + 80 * p);
    for (int p = 0; p < 3; ++p) add(0, (Pass)p, 20 + 88 * p, 300);
    std::string tag = "blend_o" + std::to_string(opacity);
    ASSERT_EQ(0, RenderFrameD3D());
    std::vector<uint32_t> got = Frame((tag + "_gpu").c_str());

    // The CPU's own drawing of the same layers, and of what lies beneath them.
    LayerOf(captureNode)->visible = 0;
    under->textureKind = 0;
    std::vector<uint8_t> edges((size_t)kW * kH, 0);
    for (const Case& c : cases) {
      c.layer->textureKind = 0;
      c.layer->hasTransparency = 1;
      if (c.pass == kSecondPass) {
        CrossFade(c.layer, partner);
        c.layer->secondPath[0] = 0;
      }
      MarkEdges(c.layer, &edges);
    }
    MarkEdges(under, &edges);
    std::vector<uint32_t> want = Frame((tag + "_cpu").c_str());
    for (const Case& c : cases) c.layer->visible = 0;
    std::vector<uint32_t> beneath = Frame((tag + "_beneath").c_str());

    for (const Case& c : cases) {
      SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + kPassNames[c.pass] + " at (" +
                   std::to_string(c.layer->x) + ", " + std::to_string(c.layer->y) + ")");
      std::vector<uint32_t> g, w, b;
      std::vector<uint8_t> e;
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
          size_t i = (size_t)(c.layer->y + y) * kW + c.layer->x + x;
          g.push_back(got[i]), w.push_back(want[i]), b.push_back(beneath[i]), e.push_back(edges[i]);
        }
      bool between = (c.mode == 6 || c.mode == 7) && opacity > 0;
      if (!between) {
        EXPECT_TRUE(ColoursWithin(g, w, kSide, 4, &e, 255));
        continue;
      }
      // Between what lay beneath and the CPU's result, per channel.
      int outside = 0;
      for (size_t i = 0; i < g.size(); ++i)
        for (int k = 0; k < 24 && !e[i]; k += 8) {
          int v = (int)((g[i] >> k) & 0xFF), lo = (int)((b[i] >> k) & 0xFF), hi = (int)((w[i] >> k) & 0xFF);
          if (lo > hi) std::swap(lo, hi);
          outside += v < lo - 4 || v > hi + 4;
        }
      EXPECT_EQ(0, outside);
    }
    // Elsewhere (the layers' surroundings, the background, the ground) the
    // two frames are the same picture.
    std::vector<uint8_t> layersAt((size_t)kW * kH, 0);
    for (const Case& c : cases)
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) layersAt[(size_t)(c.layer->y + y) * kW + c.layer->x + x] = 1;
    for (size_t i = 0; i < layersAt.size(); ++i) layersAt[i] = layersAt[i] ? 255 : edges[i];
    EXPECT_TRUE(ColoursWithin(got, want, kW, 4, &layersAt, 255)) << "outside the layers";
    // This opacity's layers are done with (still hidden).
  }
}

// The probe: a normal layer at opacity 128 straight over a CPU
// layer, through Direct3D, looks as the CPU draws it.
TEST_F(D3DBlend, AHalfTransparentLayerOverACpuLayerIsAsStrongAsOnTheCpu) {
  ASSERT_EQ(0, StartRenderer());
  Leaf("grey", -1, 0, 0, kW, kH, [](int32_t, int32_t) { return 0xFF808080u; });
  LayerImage* blue = Textured("blue", 1, 100, 100, kSide, kSide, [](int32_t, int32_t) { return 0xFF2040C0u; });
  blue->opacity = 128;
  TransparentCapture();
  ASSERT_EQ(0, RenderFrameD3D());
  uint32_t got = Frame("probe_gpu")[(size_t)120 * kW + 120];
  LayerOf(captureNode)->visible = 0;
  blue->textureKind = 0;
  uint32_t want = Frame("probe_cpu")[(size_t)120 * kW + 120];
  EXPECT_EQ(0x5060A0u, want & 0xFFFFFFu);
  EXPECT_TRUE(ColoursWithin({got}, {want}, 1, 2));
}

// Multiply with a black second layer shown in full is black; screen with a
// white one is white: each pass reads its partner, whatever the blend mode
// binds for the fixed-function path.
TEST_F(D3DBlend, PassesReadTheirPartnerInEveryBlendMode) {
  ASSERT_EQ(0, StartRenderer());
  Textured("grey", 0, 0, 0, kW, kH, [](int32_t, int32_t) { return 0xFF808080u; });
  LayerImage* black = Textured("black", 1, 0, 0, kSide, kSide, [](int32_t, int32_t) { return 0xFF000000u; });
  black->visible = 0;
  LayerImage* white = Textured("white", 2, 0, 0, kSide, kSide, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  white->visible = 0;
  LayerImage* mul = Textured("mul", 3, 100, 100, kSide, kSide, [](int32_t, int32_t) { return 0xFFC0C0C0u; });
  mul->blendMode = 3;
  std::strcpy(mul->secondPath, "black");
  mul->secondValue = 256;
  LayerImage* scr = Textured("scr", 4, 200, 100, kSide, kSide, [](int32_t, int32_t) { return 0xFF202020u; });
  scr->blendMode = 5;
  std::strcpy(scr->secondPath, "white");
  scr->secondValue = 256;
  LayerImage* cap = CaptureLayer();
  ASSERT_EQ(0, RenderFrameD3D());
  EXPECT_TRUE(ColoursWithin({cap->pixels[(size_t)120 * kW + 120]}, {0xFF000000u}, 1, 2));
  EXPECT_TRUE(ColoursWithin({cap->pixels[(size_t)120 * kW + 220]}, {0xFFFFFFFFu}, 1, 2));
}

// The effect's samplers carry its texture parameters to the device: in a
// pass, s0 and s1 hold KZ_Texture1 and KZ_Texture2, filtered linearly and
// clamped; Samp3 gives s2 KZ_Texture3 with point filtering.
TEST_F(D3DBlend, TheEffectBindsItsTextureParametersToItsSamplers) {
  ASSERT_EQ(0, StartRenderer());
  IDirect3DDevice9* dev = g_D3DRenderer.device;
  ID3DXEffect* e = g_D3DRenderer.effect;
  ASSERT_NE(nullptr, e);
  LayerImage* a = Textured("a", 1, 0, 0, kSide, kSide, Top);
  LayerImage* b = Textured("b", 2, 0, 0, kSide, kSide, Partner);
  LayerImage* c = Textured("c", 3, 0, 0, kSide, kSide, MaskRamp);
  IDirect3DBaseTexture9* textures[3] = {static_cast<IDirect3DBaseTexture9*>(a->textureSlots[0]),
                                        static_cast<IDirect3DBaseTexture9*>(b->textureSlots[0]),
                                        static_cast<IDirect3DBaseTexture9*>(c->textureSlots[0])};
  struct Want {
    UINT pass;
    DWORD sampler;
    int texture;
    DWORD filter;
  };
  const Want wants[] = {{0, 0, 0, D3DTEXF_LINEAR}, {0, 1, 1, D3DTEXF_LINEAR}, {1, 0, 0, D3DTEXF_LINEAR},
                        {1, 1, 1, D3DTEXF_LINEAR}, {2, 2, 2, D3DTEXF_POINT},  {3, 2, 2, D3DTEXF_POINT}};
  for (const Want& w : wants) {
    SCOPED_TRACE("pass " + std::to_string(w.pass) + ", sampler " + std::to_string(w.sampler));
    for (DWORD s = 0; s < 3; ++s) {
      dev->SetTexture(s, nullptr);
      dev->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
      dev->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
      dev->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
      dev->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    ASSERT_EQ(D3D_OK, e->SetTexture("KZ_Texture1", textures[0]));
    ASSERT_EQ(D3D_OK, e->SetTexture("KZ_Texture2", textures[1]));
    ASSERT_EQ(D3D_OK, e->SetTexture("KZ_Texture3", textures[2]));
    ASSERT_EQ(D3D_OK, e->Begin(nullptr, 0));
    ASSERT_EQ(D3D_OK, e->BeginPass(w.pass));
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(D3D_OK, dev->GetTexture(w.sampler, &bound));
    EXPECT_EQ(textures[w.texture], bound);
    if (bound) bound->Release();
    DWORD v = 0;
    dev->GetSamplerState(w.sampler, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(w.filter, v);
    dev->GetSamplerState(w.sampler, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(w.filter, v);
    dev->GetSamplerState(w.sampler, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ((DWORD)D3DTADDRESS_CLAMP, v);
    dev->GetSamplerState(w.sampler, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ((DWORD)D3DTADDRESS_CLAMP, v);
    // A new partner reaches the sampler with the next commit.
    ASSERT_EQ(D3D_OK, e->SetTexture(w.texture == 1 ? "KZ_Texture2" : w.texture == 0 ? "KZ_Texture1" : "KZ_Texture3",
                                    textures[(w.texture + 1) % 3]));
    ASSERT_EQ(D3D_OK, e->CommitChanges());
    ASSERT_EQ(D3D_OK, dev->GetTexture(w.sampler, &bound));
    EXPECT_EQ(textures[(w.texture + 1) % 3], bound);
    if (bound) bound->Release();
    e->EndPass();
    e->End();
  }
}

// The E-mote library draws on the same device in the middle of the frame:
// the sprites drawn after it keep the frame's filtering and our vertex
// declaration.
TEST_F(D3DBlend, TheSpritesAfterAnEmoteCharacterKeepTheFramesStates) {
  ASSERT_TRUE(UseEmoteLibraries());
  ASSERT_EQ(0, LoadEmoteLibrary());
  ASSERT_EQ(1, g_EmoteEnabled) << "KZEmote.dll and emotedriver.dll beside the test";
  ASSERT_EQ(0, StartRenderer());
  LayerImage* chara = Leaf("chara", 1, 0, 0, 2, 2, [](int32_t, int32_t) { return 0u; });
  chara->textureKind = 2;
  std::vector<uint8_t> data = qxem::WriteModelBytes(qxem::SampleCharacter(24));
  ASSERT_EQ(0, CreateEmotePlayer(chara, data.data(), (uint32_t)data.size()));
  ASSERT_EQ(0, RecreateLayerTextures(chara, 0, 512, 256));
  // Drawn after the character at twice its size: linear filtering makes
  // greys between the squares, point filtering would not.
  LayerImage* checker =
      Textured("checker", 2, 300, 200, 8, 8, [](int32_t x, int32_t y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
  checker->scaleX = checker->scaleY = 20000;
  LayerImage* cap = CaptureLayer();
  ASSERT_EQ(0, RenderFrameD3D());
  int greys = 0;
  for (int32_t y = 202; y < 214; ++y)
    for (int32_t x = 302; x < 314; ++x) {
      uint32_t g = cap->pixels[(size_t)y * kW + x] & 0xFF;
      greys += g > 0x30 && g < 0xD0;
    }
  EXPECT_GT(greys, 20) << "the checker was drawn with point filtering";
  IDirect3DDevice9* dev = g_D3DRenderer.device;
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(D3D_OK, dev->GetVertexDeclaration(&decl));
  EXPECT_EQ(g_D3DRenderer.vertexDecl, decl);
  if (decl) decl->Release();
  ReleaseAllEmotePlayers();
  FreeEmoteLibrary();
}

// A group that is hidden or fully transparent still has its visible
// textured children drawn: the group's visibility and opacity belong to its
// own tiles only.
TEST_F(D3DBlend, AHiddenOrTransparentGroupStillHasItsTexturedChildrenDrawn) {
  ASSERT_EQ(0, StartRenderer());
  struct Case {
    const char* group;
    uint8_t visible;
    int16_t opacity;
    int64_t x;
  };
  const Case cases[] = {{"hidden", 0, 256, 50}, {"clear", 1, 0, 200}, {"both", 0, 0, 350}};
  int64_t z = 1;
  for (const Case& c : cases) {
    ObjectNode* g = CreateObjectNode(g_LayerTree, (std::string("W0/") + c.group).c_str(), 1, z++);
    LayerImage* gr = AttachNewLayerRecord(g);
    InstallImageBuffer(gr, AllocPixelBuffer(nullptr, kW, kH, nullptr), kW, kH);
    gr->textureKind = 1;  // its own tiles, which stay undrawn
    gr->visible = c.visible;
    gr->opacity = c.opacity;
    Textured((std::string(c.group) + "/child").c_str(), 1, c.x, 60, kSide, kSide, Partner);
  }
  LayerImage* cap = CaptureLayer();
  ASSERT_EQ(0, RenderFrameD3D());
  for (const Case& c : cases)
    EXPECT_TRUE(ColoursWithin({cap->pixels[(size_t)(60 + 10) * kW + c.x + 10]}, {Partner(10, 10)}, 1, 4)) << c.group;
}

// The white and black textures come from BMP images the renderer writes
// itself: 54 header bytes and the pixels bottom-up.
TEST(D3DBmpImage, TwoBlackPixelsMakeA62ByteFile) {
  uint32_t size = 0;
  uint8_t* b = BuildBmpImage(2, 1, 0xFF000000u, &size);
  ASSERT_NE(nullptr, b);
  ASSERT_EQ(62u, size);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
  };
  auto u16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, b + at, 2);
    return v;
  };
  EXPECT_EQ('B', b[0]);
  EXPECT_EQ('M', b[1]);
  EXPECT_EQ(62u, u32(2));
  EXPECT_EQ(0u, u32(6));
  EXPECT_EQ(54u, u32(10));
  EXPECT_EQ(40u, u32(14));
  EXPECT_EQ(2u, u32(18));
  EXPECT_EQ(1u, u32(22));
  EXPECT_EQ(1u, u16(26));
  EXPECT_EQ(32u, u16(28));
  for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(0u, u32(at)) << at;
  EXPECT_EQ(0xFF000000u, u32(54));
  EXPECT_EQ(0xFF000000u, u32(58));
  std::free(b);
  // Colour 0 is the zero fill; no image without a positive size.
  b = BuildBmpImage(3, 2, 0, &size);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(54u + 24u, size);
  for (uint32_t at = 54; at < size; ++at) EXPECT_EQ(0, b[at]) << at;
  std::free(b);
  EXPECT_EQ(nullptr, BuildBmpImage(0, 1, 0xFFFFFFFFu, &size));
}

// A layer that would need a 32nd tile column is refused with the overflow
// box, shown through the engine's boxes (recorded under the test log
// rather than waiting for a click).
TEST_F(D3DFixture, TooManyTileColumnsAreRefusedWithTheOverflowBox) {
  ASSERT_EQ(0, StartRenderer());
  LayerImage* wide = Leaf("wide", 1, 0, 0, 600, 16, Partner);
  wide->textureKind = 1;
  EXPECT_EQ(-1, RecreateLayerTextures(wide, 0, 16, 256));
  std::vector<std::string> shown = Boxes();
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ("TXNUM Overflow Error.", shown[0]);
}
