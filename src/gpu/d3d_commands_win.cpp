// The Direct3D work of the layer and CG commands: texture requests, the
// immediate frame, the re-upload into another layer's tiles and the capture
// of one layer drawn alone.
#include "gpu/d3d_commands.h"
#include <cstdlib>
#include <cstring>
#include "core/error_report.h"
#include "core/startup_state.h"
#include "gpu/d3d_frame_win.h"
#include "gpu/d3d_layer_textures_win.h"
#include "gpu/d3d_renderer_win.h"
#include "gpu/d3d_sprites_win.h"
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"

namespace {
// The capture's sampler filters, as values of the filter settings (value
// + 1 is the D3DTEXF filter; a mip value of -1 gives none): linear
// magnification and minification, no mip levels (every tile has one).
constexpr int kCaptureMagFilter = 1, kCaptureMinFilter = 1, kCaptureMipFilter = -1;
}  // namespace

int UploadLayerTexturesForCommand(LayerImage* record, uint8_t state) {
  if (!g_D3DRenderer.device) return -1;
  return RecreateLayerTextures(record, state, 512, 256);
}

void RenderFrameForCommand() { RenderFrameD3D(); }

int PasteSpriteGpu(const LayerImage* source, LayerImage* owner) {
  if (!source || !owner || !g_D3DRenderer.device) return -1;
  TextureUploadRequest& q = g_UploadRequest;
  q.width = owner->width;
  q.height = owner->height;
  q.pivotX = (float)owner->pivotX;
  q.pivotY = (float)owner->pivotY;
  q.state = owner->textureState;
  q.widthCap = owner->tileWidthCap;
  q.heightCap = owner->tileHeightCap;
  q.source = source;
  q.owner = owner;
  return UploadLayerTextures(1);
}

int CaptureScreenToLayer(ObjectNode* sourceNode, ObjectNode* targetNode) {
  D3DRenderer& d = g_D3DRenderer;
  IDirect3DDevice9* dev = d.device;
  LayerImage* source = LayerOf(sourceNode);
  LayerImage* target = LayerOf(targetNode);
  // The capture writes the target: without it nothing is drawn.
  if (!dev || !d.backBuffer || !d.captureTexture || !target) return 0;
  IDirect3DSurface9* level = nullptr;
  if (FAILED(d.captureTexture->GetSurfaceLevel(0, &level))) return 0;
  if (FAILED(dev->SetRenderTarget(0, level))) {
    level->Release();
    return 0;
  }
  ClearTargetD3D();
  dev->BeginScene();
  if (d.effect) d.effect->Begin(nullptr, 0);
  for (DWORD s = 0; s < 2; ++s) {
    dev->SetSamplerState(s, D3DSAMP_MAGFILTER, (DWORD)(kCaptureMagFilter + 1));
    dev->SetSamplerState(s, D3DSAMP_MINFILTER, (DWORD)(kCaptureMinFilter + 1));
    dev->SetSamplerState(s, D3DSAMP_MIPFILTER, (DWORD)(kCaptureMipFilter + 1));
  }
  if (source) DrawSpriteD3D(source, nullptr, nullptr, 1, source->blendMode);
  EndEffectD3D();
  dev->EndScene();
  // Window 0 may have changed size since the device was made (the reset
  // comes with the next frame): the copy holds what the back buffer holds.
  int32_t w = d.backBufferWidth, h = d.backBufferHeight;
  Window0SizeD3D(&w, &h);
  if (w > d.backBufferWidth) w = d.backBufferWidth;
  if (h > d.backBufferHeight) h = d.backBufferHeight;
  uint32_t* buffer = AllocPixelBuffer(nullptr, w, h, nullptr);
  if (!buffer) {
    level->Release();
    return -1;
  }
  // Read into the new buffer first: a read-back that fails leaves the
  // target's old pixels, never a buffer of nothing.
  int got = ReadBackRenderTarget(level, buffer, w, h);
  level->Release();
  if (got != 0) {
    std::free(buffer);
    return 0;
  }
  if (InstallImageBuffer(target, buffer, w, h) != 0) return -1;
  MarkObjectDirty(targetNode);
  return 0;
}

void MoveLayerTilesGpu(LayerImage* from, LayerImage* to) {
  if (!from || !to || from == to) return;
  ReleaseLayerTextures(to);
  std::memcpy(to->textureSlots, from->textureSlots, sizeof to->textureSlots);
  std::memset(from->textureSlots, 0, sizeof from->textureSlots);
  to->tileColumns = from->tileColumns;
  to->tileRows = from->tileRows;
  std::memcpy(to->tileWidths, from->tileWidths, sizeof to->tileWidths);
  std::memcpy(to->tileHeights, from->tileHeights, sizeof to->tileHeights);
  to->tileWidthCap = from->tileWidthCap;
  to->tileHeightCap = from->tileHeightCap;
  to->textureState = from->textureState;
}
