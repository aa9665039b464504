// Layer textures: the tile grid, staging and upload, release and the walks.
#include "gpu/d3d_layer_textures_win.h"
#include <cstdlib>
#include <cstring>
#include "core/error_report.h"
#include "core/modal_boxes_win.h"
#include "core/user_settings.h"
#include "gpu/d3d_renderer_win.h"
#include "gpu/d3d_tile_grid.h"
#include "media/emote_library.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "scene/span_kernels.h"

TextureUploadRequest g_UploadRequest = {};

namespace {
uint8_t* g_staging = nullptr;
size_t g_stagingSize = 0;
constexpr size_t kStagingFirst = 4194304;

bool EnsureStaging(size_t need) {
  if (g_staging && need <= g_stagingSize) return true;
  size_t want = g_staging ? need : (need > kStagingFirst ? need : kStagingFirst);
  uint8_t* p = (uint8_t*)std::realloc(g_staging, want);
  if (!p) {
    ShowMessageF("", "メモリ不足エラー.");
    return false;
  }
  g_staging = p;
  g_stagingSize = want;
  return true;
}

// Copies the tile's area of the source into the staging buffer, packed,
// with transparent black outside the image.
void StageTile(const TextureUploadRequest& q, int32_t x0, int32_t y0, uint32_t tw, uint32_t th) {
  const uint32_t* src = q.source->pixels;
  for (uint32_t y = 0; y < th; ++y) {
    uint8_t* row = g_staging + (size_t)y * tw * 4;
    int32_t sy = y0 + (int32_t)y;
    if (sy < q.height && x0 < q.width) {
      uint32_t n = (uint32_t)(q.width - x0) < tw ? (uint32_t)(q.width - x0) : tw;
      g_SpanKernelTable.copy(row, (const uint8_t*)(src + (size_t)sy * (size_t)q.width + x0), (size_t)n * 4);
      if (n < tw) g_SpanKernelTable.fillWord(row + (size_t)n * 4, (size_t)(tw - n) * 4, 0);
    } else {
      g_SpanKernelTable.fillWord(row, (size_t)tw * 4, 0);
    }
  }
}

D3DFORMAT TileFormat(IDirect3DTexture9* texture) {
  D3DSURFACE_DESC desc;
  return SUCCEEDED(texture->GetLevelDesc(0, &desc)) ? desc.Format : D3DFMT_UNKNOWN;
}

void FillTile(IDirect3DTexture9* texture, uint32_t tw, uint32_t th) {
  IDirect3DDevice9* dev = g_D3DRenderer.device;
  IDirect3DSurface9* tile = nullptr;
  if (FAILED(texture->GetSurfaceLevel(0, &tile))) return;
  IDirect3DSurface9* sys = nullptr;
  if (FAILED(dev->CreateOffscreenPlainSurface(tw, th, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr))) {
    tile->Release();
    return;
  }
  bool sixteen = TileFormat(texture) == D3DFMT_A4R4G4B4;
  // The diffusion is ours, so that every platform's loader gets the same
  // 4-bit values (exact levels pass any of its filters unchanged).
  if (sixteen && g_UserSettings.ditherTextures) DiffuseToFourBits((uint32_t*)g_staging, tw, th);
  D3DLOCKED_RECT lr;
  bool copied = false;
  if (SUCCEEDED(sys->LockRect(&lr, nullptr, D3DLOCK_DISCARD))) {
    for (uint32_t y = 0; y < th; ++y)
      g_SpanKernelTable.copy((uint8_t*)lr.pBits + (size_t)y * (size_t)lr.Pitch, g_staging + (size_t)y * tw * 4,
                             (size_t)tw * 4);
    copied = SUCCEEDED(sys->UnlockRect());
  }
  if (!copied) {
    ShowMessageF("エラー", "サーフェス転送失敗。");
  } else if (!sixteen) {
    dev->UpdateSurface(sys, nullptr, tile, nullptr);
  } else {
    DWORD filter = g_UserSettings.ditherTextures ? (D3DX_FILTER_BOX | D3DX_FILTER_DITHER_DIFFUSION) : D3DX_FILTER_BOX;
    g_D3DX.loadSurfaceFromSurface(tile, nullptr, nullptr, sys, nullptr, nullptr, filter, 0);
  }
  sys->Release();
  tile->Release();
}
}  // namespace

int ReleaseLayerTextures(LayerImage* record) {
  if (!record) return 0;
  for (void*& slot : record->textureSlots) {
    if (slot) static_cast<IDirect3DTexture9*>(slot)->Release();
    slot = nullptr;
  }
  return 0;
}

int UploadLayerTextures(int keep) {
  TextureUploadRequest& q = g_UploadRequest;
  LayerImage* owner = q.owner;
  IDirect3DDevice9* dev = g_D3DRenderer.device;
  if (!owner || !dev) return -1;
  if (keep == 0) ReleaseLayerTextures(owner);
  uint32_t columns[32], rows[32];
  int nc = 0, nr = 0;
  int32_t rest = 0;
  if (TileSides(q.width, g_D3DRenderer.maxTileWidth, g_UserSettings.tileCapWidth, q.widthCap, 1, columns, &nc,
                &rest) != 0) {
    KzMessageBox(nullptr, "TXNUM Overflow Error.", nullptr, MB_OK);
    return -1;
  }
  if (TileSides(q.height, g_D3DRenderer.maxTileHeight, g_UserSettings.tileCapHeight, q.heightCap, 0, rows, &nr,
                &rest) != 0) {
    ShowMessageF("", "TYNUM Overflow Error. SX = %d, SY = %d, mRest = %d", (int)q.width, (int)q.height, (int)rest);
    return -1;
  }
  bool emote = owner->textureKind == 2 && g_EmoteEnabled;
  if (emote) {
    nc = nr = 1;
    columns[0] = (uint32_t)g_D3DRenderer.backBufferWidth;
    rows[0] = (uint32_t)g_D3DRenderer.backBufferHeight;
  }
  // The record holds 256 slots: a grid of more tiles than that (possible
  // below 32 per axis) is refused before anything is made.
  if (nc * nr > kTextureSlotCount) {
    ShowMessageF("", "TXNUM Overflow Error.");
    return -1;
  }
  // Uploading into existing tiles needs the grid they were made with.
  if (keep && (owner->tileColumns != nc || owner->tileRows != nr)) return -1;
  // A source with fewer pixels than the owner's size would be read past its end.
  if (!emote && (!q.source || !q.source->pixels ||
                 (int64_t)q.source->width * q.source->height < (int64_t)q.width * q.height))
    return -1;
  if (!emote && !EnsureStaging(kStagingFirst)) return -1;
  owner->tileColumns = (uint8_t)nc;
  owner->tileRows = (uint8_t)nr;
  for (int i = 0; i < 32; ++i) {
    owner->tileWidths[i] = i < nc ? columns[i] : 0;
    owner->tileHeights[i] = i < nr ? rows[i] : 0;
  }
  int32_t y0 = 0;
  for (int r = 0; r < nr; ++r) {
    int32_t x0 = 0;
    for (int c = 0; c < nc; ++c) {
      uint32_t tw = columns[c], th = rows[r];
      int slot = r * nc + c;
      bool staged = false;
      if (!emote) {
        staged = EnsureStaging((size_t)tw * 4 * th);
        if (staged) StageTile(q, x0, y0, tw, th);
      }
      if (keep == 0) {
        IDirect3DTexture9* t = nullptr;
        // A device that renders into no 16-bit texture still samples
        // them: the tiles of images are then plain textures; an E-mote
        // tile is drawn into and stays at 32 bits.
        DWORD usage = D3DUSAGE_RENDERTARGET;
        D3DFORMAT format = TextureFormatD3D();
        if (!TextureFormatRenders()) {
          if (emote) format = D3DFMT_A8R8G8B8;
          else usage = 0;
        }
        if (FAILED(dev->CreateTexture(tw, th, 1, usage, format, D3DPOOL_DEFAULT, &t, nullptr))) {
          ShowMessageF("",
                       "テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。\r\n\r\n※解決方法\r\n"
                       "一度ゲームを終了してから[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を"
                       "【 CPU(バイリニア) 】にセットして\r\n起動し直していただければ動作いたします。");
          return -1;
        }
        owner->textureSlots[slot] = t;
      }
      if (staged && owner->textureSlots[slot])
        FillTile(static_cast<IDirect3DTexture9*>(owner->textureSlots[slot]), tw, th);
      x0 += (int32_t)tw;
    }
    y0 += (int32_t)rows[r];
  }
  owner->pivotX = (int64_t)q.pivotX;
  owner->pivotY = (int64_t)q.pivotY;
  owner->width = q.width;
  owner->height = q.height;
  owner->bufferWidth = q.width;
  owner->bufferHeight = q.height;
  owner->textureState = 0;
  owner->tileWidthCap = q.widthCap;
  owner->tileHeightCap = q.heightCap;
  return 0;
}

int RecreateLayerTextures(LayerImage* record, uint8_t state, uint32_t widthCap, uint32_t heightCap) {
  if (!record) return -1;
  TextureUploadRequest& q = g_UploadRequest;
  q.width = record->width;
  q.height = record->height;
  q.pivotX = (float)record->width * 0.5f;
  q.pivotY = (float)record->height * 0.5f;
  q.state = state;
  q.widthCap = widthCap;
  q.heightCap = heightCap;
  q.source = record;
  q.owner = record;
  return UploadLayerTextures(0);
}

int WalkLayerTextures(ObjectNode* node, int mode) {
  LayerImage* nr = LayerOf(node);
  if (!nr || !nr->pixels) return 0;
  for (ObjectNode* c = node->firstChild; c; c = c->nextSibling) {
    if (c->group) WalkLayerTextures(c, mode);
    LayerImage* r = LayerOf(c);
    // Releasing goes by the tiles a layer holds, whatever its kind; a
    // textured layer without pixels is passed over, not the end.
    if (mode == 1) ReleaseLayerTextures(r);
    if (!r || r->textureKind == 0 || !r->pixels) continue;
    if (mode == 2 && RecreateLayerTextures(r, r->textureState, r->tileWidthCap, r->tileHeightCap) != 0) return -1;
  }
  return 0;
}
