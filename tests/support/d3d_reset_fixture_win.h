// The Direct3D fixture with our KZEmote.dll bound as the program binds it,
// for the tests of device resets and of characters on the device: every
// device the renderer makes is handed to the E-mote driver's creation,
// where a wrapper holds one reference of its own on the device and on its
// Direct3D object, so that after a cycle the release of that reference
// tells whether anything else still holds the old device. D3DX is bound and
// its effect creation put back after each test.
#pragma once
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <vector>
#include "d3d_fixture_win.h"
#include "emote_model_write.h"
#include "gpu/emote_keep.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "process_win.h"

namespace gpu_test {

// The sample character's face and its open eyes (qxem::SampleCharacter).
constexpr uint32_t kFace = 0xF0C8A0u, kEyeOpen = 0x203060u;

// An opaque gradient to draw the characters over, nowhere the face's colour.
inline uint32_t Background(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t)(20 + x / 4) << 16 | (uint32_t)(40 + y / 2) << 8 | (uint32_t)(90 + (x + y) / 8);
}

// The devices (and their Direct3D objects) the renderer made, each with one
// reference held here.
struct Held {
  IDirect3DDevice9* device;
  IDirect3D9* direct3d;
};
inline std::vector<Held> g_held;
inline EmoteCreateDriverFn g_realCreateDriver = nullptr;

inline uint32_t KZ_EMOTE_CALL CountingCreateDriver(const EmoteDeviceRecord* record) {
  if (record && record->device) {
    Held h = {static_cast<IDirect3DDevice9*>(record->device), nullptr};
    h.device->AddRef();
    if (FAILED(h.device->GetDirect3D(&h.direct3d))) h.direct3d = nullptr;
    g_held.push_back(h);
  }
  return g_realCreateDriver(record);
}

class D3DResetFixture : public D3DFixture {
 protected:
  void SetUp() override {
    D3DFixture::SetUp();
    ASSERT_TRUE(UseEmoteLibraries());
    ASSERT_EQ(LoadEmoteLibrary(), 0);
    ASSERT_EQ(g_EmoteEnabled, 1) << "KZEmote.dll and emotedriver.dll beside the test";
    g_held.clear();
    g_realCreateDriver = reinterpret_cast<EmoteCreateDriverFn>(EmoteEntryTable[2]);
    EmoteEntryTable[2] = (void*)CountingCreateDriver;
    ASSERT_TRUE(BindD3DX());
    realCreateEffect_ = g_D3DX.createEffect;
  }
  void TearDown() override {
    g_D3DX.createEffect = realCreateEffect_;
    ReleaseAllEmotePlayers();
    D3DFixture::TearDown();
    FreeEmoteLibrary();
    // Whatever a failed test left is let go here, not counted.
    for (Held& h : g_held) {
      if (h.device) h.device->Release();
      if (h.direct3d) h.direct3d->Release();
    }
    g_held.clear();
  }
  // The references still held on the devices made so far, the current one
  // left out: for each, what remains once the wrapper lets go of its own.
  std::vector<ULONG> OldDevicesStillHeld() {
    std::vector<ULONG> left;
    for (Held& h : g_held) {
      if (!h.device || h.device == g_D3DRenderer.device) continue;
      left.push_back(h.device->Release());
      h.device = nullptr;
      left.push_back(h.direct3d ? h.direct3d->Release() : 0);
      h.direct3d = nullptr;
    }
    return left;
  }
  // What the E-mote loader and the layer command make of a character
  // file: a player started as the loader starts it, with or without the
  // tile a texture request makes.
  LayerImage* Chara(const char* name, int64_t z, float frames, bool tile) {
    LayerImage* r = Leaf(name, z, 0, 0, 2, 2, NoPixels);
    r->textureKind = kTextureKindEmote;
    std::vector<uint8_t> data = qxem::WriteModelBytes(qxem::SampleCharacter(frames));
    if (CreateEmotePlayer(r, data.data(), (uint32_t)data.size()) != 0) return nullptr;
    BoundEmoteEntry<EmotePlayerFloatPadFn>(222)(r->emotePlayer, 0.0f, 0, 0);
    BoundEmoteEntry<EmotePlayerFn>(205)(r->emotePlayer);
    NoteEmoteCall(r, 205, nullptr, nullptr, 0);
    if (tile) {
      EXPECT_EQ(0, RecreateLayerTextures(r, 0, 512, 256));
    }
    return r;
  }
  // One frame after the given time has passed for the characters.
  std::vector<uint32_t> FrameAfter(uint32_t ms) {
    if (ms) FeedEmotePlayersElapsed(ms);
    EXPECT_EQ(0, RenderFrameD3D());
    LayerImage* cap = LayerOf(captureNode);
    return Pixels(cap);
  }
  // The capture layer made again at window 0's present size.
  void CaptureAtWindowSize() {
    LayerImage* cap = LayerOf(captureNode);
    uint32_t* b = AllocPixelBuffer(nullptr, window.width, window.height, nullptr);
    for (int32_t i = 0; i < window.width * window.height; ++i) b[i] = 0x12345678u;
    InstallImageBuffer(cap, b, window.width, window.height);
  }
  static uint32_t At(const std::vector<uint32_t>& p, int32_t width, int32_t x, int32_t y) {
    return p[(size_t)y * width + x] & 0xFFFFFFu;
  }
  static bool OnDevice(const LayerImage* r, IDirect3DDevice9* device) {
    for (void* slot : r->textureSlots) {
      if (!slot) continue;
      IDirect3DDevice9* owner = nullptr;
      if (FAILED(static_cast<IDirect3DTexture9*>(slot)->GetDevice(&owner))) return false;
      owner->Release();
      if (owner != device) return false;
    }
    return r->textureSlots[0] != nullptr;
  }
  static bool NoTiles(const LayerImage* r) {
    return std::all_of(std::begin(r->textureSlots), std::end(r->textureSlots), [](void* s) { return !s; });
  }
  static bool NothingOfDirect3D() {
    const D3DRenderer& d = g_D3DRenderer;
    return !d.direct3d && !d.device && !d.backBuffer && !d.readBack && !d.renderTexture && !d.renderSurface &&
           !d.captureTexture && !d.whiteTexture && !d.blackTexture && !d.effect && !d.vertexDecl &&
           g_EmoteDriver == 0;
  }
  decltype(g_D3DX.createEffect) realCreateEffect_ = nullptr;

 private:
  static uint32_t NoPixels(int32_t, int32_t) { return 0; }
};

}  // namespace gpu_test
