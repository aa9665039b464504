// Sprite drawing through Direct3D: a textured layer's tiles as quads of
// pre-transformed vertices, the blend states of each mode, the effect passes
// for a mask or a second layer, the view transforms of E-mote drawing and
// the per-layer E-mote calls.
#include "gpu/d3d_renderer_win.h"
#include "gpu/d3d_sprites_win.h"
#include <d3dx9math.h>
#include "media/emote_library.h"
#include "scene/layer_image.h"

namespace {
typedef int(WINAPI* EmoteTwoFloats)(uint32_t, float, float, int32_t, int32_t);
typedef int(WINAPI* EmoteOneFloat)(uint32_t, float, int32_t, int32_t);
typedef int(WINAPI* EmoteFrames)(uint32_t, float);
typedef int(WINAPI* EmotePlain)(uint32_t);

template <typename F>
F EmoteEntry(int ordinal) {
  return reinterpret_cast<F>(EmoteEntryTable[ordinal]);
}
}  // namespace

void SetEmotePlayerFloats220(const LayerImage* record, float x, float y) {
  if (!record) return;
  if (auto f = EmoteEntry<EmoteTwoFloats>(220)) f(record->emotePlayer, x, y, 0, 0);
}

void SetEmotePlayerFloat222(const LayerImage* record, float value) {
  if (!record) return;
  if (auto f = EmoteEntry<EmoteOneFloat>(222)) f(record->emotePlayer, value, 0, 0);
}

void SetEmotePlayerFloat224(const LayerImage* record, float value) {
  if (!record) return;
  if (auto f = EmoteEntry<EmoteOneFloat>(224)) f(record->emotePlayer, value, 0, 0);
}

void EmotePassElapsedTime(const LayerImage* record, float milliseconds) {
  if (!record || record->emotePlayer == 0) return;
  if (auto f = EmoteEntry<EmoteFrames>(254)) f(record->emotePlayer, milliseconds * 0.06f);
}

void CallEmotePlayer256(const LayerImage* record) {
  if (!record || record->emotePlayer == 0) return;
  if (auto f = EmoteEntry<EmotePlain>(256)) f(record->emotePlayer);
}

void SetViewTransformsD3D(float width, float height, float x, float y, float angle) {
  IDirect3DDevice9* dev = g_D3DRenderer.device;
  if (!dev) return;
  if (height == 0.0f) width = height = 1.0f;
  D3DXMATRIX world, view, projection;
  D3DXMatrixRotationZ(&world, -2.0f * D3DX_PI * angle / 360.0f);
  D3DXVECTOR3 eye(-0.5f - x, 0.5f - y, width / 2.0f);
  D3DXVECTOR3 at(-0.5f - x, 0.5f - y, width / 2.0f - 1.0f);
  D3DXVECTOR3 up(0.0f, -1.0f, 0.0f);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  view._11 = -view._11;
  ZeroMemory(&projection, sizeof projection);
  projection._11 = height / width;
  projection._22 = 1.0f;
  projection._33 = 1.0f;
  projection._34 = 1.0f;
  dev->SetTransform(D3DTS_WORLDMATRIX(0), &world);
  dev->SetTransform(D3DTS_VIEW, &view);
  dev->SetTransform(D3DTS_PROJECTION, &projection);
}
