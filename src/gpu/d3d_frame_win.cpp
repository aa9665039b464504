// The Direct3D frame, the device reset and the read-back.
#include "gpu/d3d_frame_win.h"
#include "core/error_report.h"
#include "core/object_path.h"
#include "core/startup_state.h"
#include "core/user_settings.h"
#include "gpu/d3d_layer_textures_win.h"
#include "gpu/d3d_renderer_win.h"
#include "gpu/d3d_sprites_win.h"
#include "gpu/emote_keep.h"
#include "gpu/gpu_host.h"
#include "gpu/emote_players_win.h"
#include "media/emote_library.h"
#include "scene/dirty_regions.h"
#include "scene/gpu_switches.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "scene/span_kernels.h"

namespace {
ObjectNode* Window0Root() { return g_GpuHost.window0Root ? g_GpuHost.window0Root() : nullptr; }

// The layer a mask or second-layer path names: null for an empty path or
// one that names nothing; *failed when the path cannot be resolved.
LayerImage* LayerByPath(const char* path, bool* failed) {
  if (!path || !path[0]) return nullptr;
  char resolved[kObjectPathMax + 1];
  int r = ResolveObjectPath(resolved, path, g_LayerBasePath, 0);
  if (r < 0) {
    *failed = true;
    return nullptr;
  }
  return LayerOf(FindObjectByPath(g_LayerTree, resolved, 0));
}

// The E-mote player draws itself into the layer's one tile. A layer that
// has no tile yet (its character was loaded or copied into it without a
// texture request) gets it now; false when it cannot, and then nothing is
// drawn: the clear and the player would land on the frame drawn so far.
bool DrawEmoteIntoTile(LayerImage* r) {
  D3DRenderer& d = g_D3DRenderer;
  IDirect3DDevice9* dev = d.device;
  IDirect3DSurface9* level = nullptr;
  if (!r->textureSlots[0]) RecreateLayerTextures(r, r->textureState, r->tileWidthCap, r->tileHeightCap);
  IDirect3DTexture9* tile = static_cast<IDirect3DTexture9*>(r->textureSlots[0]);
  if (!tile || FAILED(tile->GetSurfaceLevel(0, &level))) return false;
  if (FAILED(dev->SetRenderTarget(0, level))) {
    level->Release();
    return false;
  }
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00808080u, 1.0f, 0);
  float a = (float)((double)r->emoteOffsetX / 100.0 * 0.5), b = (float)((double)r->emoteOffsetY / 100.0 * 0.5);
  SetEmotePlayerFloats220(r, -a, b);
  SetEmotePlayerFloat222(r, (float)((double)r->scaleX / 10000.0));
  SetEmotePlayerFloat224(r, -r->rotation[2] * D3DX_PI / 180.0f / 100.0f);
  float w = (float)d.backBufferWidth, h = (float)d.backBufferHeight;
  SetViewTransformsD3D(w, h, (float)((double)r->xHundredths / 100.0) - a - w * 0.5f,
                       (float)((double)r->yHundredths / 100.0) - b - h * 0.5f, 0.0f);
  float* pending = EmotePendingTimeOf(r);
  if (pending && *pending != 0.0f) {
    EmotePassElapsedTime(r, *pending);
    NoteEmoteFrames(r, *pending * 0.06f);
    *pending = 0.0f;
  }
  CallEmotePlayer256(r);
  dev->SetRenderTarget(0, d.backBuffer);
  level->Release();
  return true;
}

// The sprites blend premultiplied colour into a target cleared to
// transparent black, so a target pixel of alpha a holds colour × a; layer
// images hold straight colour, as the compositor's kernels read them.
// 255 / a in 16.16 fixed point, rounded.
struct StraightScale {
  uint32_t of[256];
  StraightScale() {
    of[0] = 0;
    for (uint32_t a = 1; a < 256; ++a) of[a] = ((255u << 16) + a / 2) / a;
  }
};
const StraightScale kStraight;

void StraightenRow(uint32_t* row, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t p = row[i], a = p >> 24;
    if (a == 0 || a == 255) continue;
    uint32_t s = kStraight.of[a], out = p & 0xFF000000u;
    for (int k = 0; k < 24; k += 8) {
      uint32_t c = (((p >> k) & 0xFF) * s + 0x8000u) >> 16;
      out |= (c > 255 ? 255 : c) << k;
    }
    row[i] = out;
  }
}

// CPU drawing from now on, with the message of a failed device.
void FallBackToCpu() {
  g_UserSettings.filterMode = 0;
  g_UserSettings.smoothScaling = 1;
  g_GpuDrawing = 0;
  ShowMessageF("", "GPU描画が出来ませんでした。CPU描画に移行します。");
}
}  // namespace

int ClearTargetD3D() {
  if (g_D3DRenderer.device) g_D3DRenderer.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
  return 0;
}

int ReadBackRenderTarget(IDirect3DSurface9* source, uint32_t* destination, int32_t width, int32_t height) {
  D3DRenderer& d = g_D3DRenderer;
  if (!d.device || !source || !d.readBack || !destination) return -1;
  // The read-back surface has window 0's size from the device creation.
  if (width > d.backBufferWidth || height > d.backBufferHeight || width <= 0 || height <= 0) return -1;
  if (FAILED(d.device->GetRenderTargetData(source, d.readBack))) return -1;
  D3DLOCKED_RECT lr;
  if (FAILED(d.readBack->LockRect(&lr, nullptr, D3DLOCK_DISCARD))) return -1;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = destination + (size_t)y * (size_t)width;
    g_SpanKernelTable.copy((uint8_t*)row, (const uint8_t*)lr.pBits + (size_t)y * (size_t)lr.Pitch, (size_t)width * 4);
    StraightenRow(row, width);
  }
  d.readBack->UnlockRect();
  return 0;
}

int RenderLayerTreeD3D(ObjectNode* group) {
  LayerImage* gr = LayerOf(group);
  if (!gr || !gr->pixels) return 0;
  for (ObjectNode* c = group->firstChild; c; c = c->nextSibling) {
    if (c->group) RenderLayerTreeD3D(c);
    LayerImage* r = LayerOf(c);
    if (!r) return 0;
    // A textured layer without pixels (a reload or resize that failed) is
    // passed over; the layers after it are drawn.
    if (r->textureKind == 0 || !r->visible || r->opacity == 0 || !r->pixels) continue;
    if (r->textureKind == 2 && g_EmoteEnabled && !DrawEmoteIntoTile(r)) continue;
    bool failed = false;
    LayerImage* mask = LayerByPath(r->maskPath, &failed);
    LayerImage* second = failed ? nullptr : LayerByPath(r->secondPath, &failed);
    if (failed) return -1;
    DrawSpriteD3D(r, mask, second, 1, r->blendMode);
  }
  return 0;
}

int ResetDeviceD3D() {
  // The characters go with the old device and come back over the new one,
  // as the script left them: a window that changes size must not lose them.
  if (g_EmoteEnabled) SuspendEmotePlayers();
  ReleaseRenderTextures();
  if (g_D3DRenderer.backBuffer) g_D3DRenderer.backBuffer->Release();
  g_D3DRenderer.backBuffer = nullptr;
  ReleaseD3DResources();
  if (InitD3D() != 0) {
    DropSuspendedEmotePlayers();
    FallBackToCpu();
    return -1;
  }
  ObjectNode* root = Window0Root();
  LayerImage* rr = LayerOf(root);
  if (rr && rr->pixels) {
    for (ObjectNode* c = root->firstChild; c; c = c->nextSibling) {
      if (c->group) WalkLayerTextures(c, 2);
      LayerImage* r = LayerOf(c);
      // A textured layer without pixels is passed over, not the end.
      if (!r || r->textureKind == 0 || !r->pixels) continue;
      if (RecreateLayerTextures(r, r->textureState, r->tileWidthCap, r->tileHeightCap) != 0) break;
    }
  }
  if (g_EmoteEnabled) RestoreEmotePlayers();
  return 0;
}

int RenderFrameD3D() {
  if (!g_DrawToTarget && !g_CaptureLayer) return 0;
  D3DRenderer& d = g_D3DRenderer;
  // A device that stays unusable after its re-creation ends in the
  // fall-back; the loop never runs longer than one reset per pass.
  for (int attempt = 0; d.device; ++attempt) {
    HRESULT hr = d.device->TestCooperativeLevel();
    bool forced = g_GpuHost.takeDeviceResetRequest && g_GpuHost.takeDeviceResetRequest();
    bool reset = hr == D3DERR_DEVICENOTRESET || forced;
    if (!reset) break;
    if (!g_GpuDrawing) return 0;
    if (attempt >= 2) return 0;
    if (ResetDeviceD3D() != 0) return 0;
    if (g_EmoteEnabled) {
      PrepareEmoteView();
      g_SceneChanged = 1;
    }
  }
  IDirect3DDevice9* dev = d.device;
  if (!dev) return 0;
  // Without a target surface of its own, DrawToTarget draws into the back
  // buffer like a normal frame but reads nothing back.
  dev->SetRenderTarget(0, d.backBuffer);
  ClearTargetD3D();
  dev->BeginScene();
  if (!g_DrawToTarget) {
    if (d.effect) d.effect->Begin(nullptr, 0);
    for (DWORD s = 0; s < 2; ++s) {
      dev->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      dev->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      dev->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    }
  }
  RenderLayerTreeD3D(Window0Root());
  if (!g_DrawToTarget) EndEffectD3D();
  dev->EndScene();
  if (g_DrawToTarget) {
    dev->SetRenderTarget(0, d.backBuffer);
    return 0;
  }
  LayerImage* capture = LayerOf(g_CaptureLayer);
  int32_t w0Width = 0, w0Height = 0;
  if (capture && capture->pixels && capture->width == d.backBufferWidth && capture->height == d.backBufferHeight &&
      Window0SizeD3D(&w0Width, &w0Height) && capture->width == w0Width && capture->height == w0Height) {
    ReadBackRenderTarget(d.backBuffer, capture->pixels, capture->width, capture->height);
    MarkObjectDirty(g_CaptureLayer);
  }
  return 0;
}
