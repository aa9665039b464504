// Sprite drawing through Direct3D: a textured layer's tiles as quads of
// pre-transformed vertices, the blend states of each mode, the effect passes
// for a mask or a second layer, the view transforms of E-mote drawing and
// the per-layer E-mote calls.
#include "gpu/d3d_effect.h"
#include "gpu/d3d_renderer_win.h"
#include "gpu/d3d_sprites_win.h"
#include <d3dx9math.h>
#include <cmath>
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
  if (!dev || !g_D3DX.matrixRotationZ) return;
  if (height == 0.0f) width = height = 1.0f;
  D3DXMATRIX world, view, projection;
  g_D3DX.matrixRotationZ(&world, -2.0f * D3DX_PI * angle / 360.0f);
  D3DXVECTOR3 eye(-0.5f - x, 0.5f - y, width / 2.0f);
  D3DXVECTOR3 at(-0.5f - x, 0.5f - y, width / 2.0f - 1.0f);
  D3DXVECTOR3 up(0.0f, -1.0f, 0.0f);
  g_D3DX.matrixLookAtLH(&view, &eye, &at, &up);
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

void SetQuadVertex(SpriteVertex* v, uint32_t colour, float x, float y, float z, float u, float tv) {
  v->x = x, v->y = y, v->z = z, v->rhw = 1.0f;
  v->colour = colour;
  v->uv[0][0] = u, v->uv[0][1] = tv;
}

void TranslateQuadD3D(SpriteVertex* quad, float x, float y, float z) {
  if (!g_D3DX.matrixTranslation || !g_D3DX.matrixMultiply) return;
  D3DXMATRIX move;
  g_D3DX.matrixTranslation(&move, x, y, z);
  for (int i = 0; i < 4; ++i) {
    D3DXMATRIX at, out;
    g_D3DX.matrixTranslation(&at, quad[i].x, quad[i].y, quad[i].z);
    g_D3DX.matrixMultiply(&out, &at, &move);
    quad[i].x = out._41, quad[i].y = out._42, quad[i].z = out._43;
  }
}

namespace {
// The sub-pixel part of an edge, as a texture-coordinate offset over a tile
// side: the fraction in 1/65536 with the edge's sign, a quarter of it.
float EdgeOffset(float e, uint32_t side) {
  int64_t f = (int64_t)((double)e * 65536.0);
  int64_t q = f - (f / 65536) * 65536;
  return (float)((double)q / 65536.0 / (double)side * 0.25);
}

bool IsEmoteLayer(const LayerImage* l) { return l->textureKind == 2 && g_EmoteEnabled; }

// The fixed-function states of a blend mode; false when a render state
// could not be set. Modes without a row set nothing.
//
// Every mode hands the blend the same source: the texel's colour c with
// k = texel alpha × opacity as alpha, and as colour k·c + (1 − k)·fill,
// where the fill leaves the target alone where the layer is transparent
// (white for multiply and darken, black otherwise). The blend factors of
// each mode then weigh that premultiplied colour, so that a layer at
// partial opacity takes k of its effect, as the CPU compositor's kernels
// do (target + k·(R(c, target) − target)). Stage 1 makes the mix from
// stage 0's colour and alpha; while an effect pass is active its shader
// makes the same mix (with the fill in c8) and stage 1's texture is the
// pass's partner, so it is left alone. The target's alpha is blended on
// its own as coverage (source + target × (1 − k)) in every mode: the
// capture hands the compositor a layer whose alpha says how much of it
// covers what lies beneath.
bool SetBlendStates(IDirect3DDevice9* dev, int mode, uint32_t opacity, bool passActive) {
  const D3DRenderer& d = g_D3DRenderer;
  auto ts = [&](DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) { dev->SetTextureStageState(stage, t, v); };
  auto rs = [&](D3DRENDERSTATETYPE t, DWORD v) { return SUCCEEDED(dev->SetRenderState(t, v)); };
  auto blend = [&](DWORD src, DWORD dst, DWORD op) {
    return rs(D3DRS_SRCBLEND, src) && rs(D3DRS_DESTBLEND, dst) && rs(D3DRS_BLENDOP, op) &&
           rs(D3DRS_SEPARATEALPHABLENDENABLE, TRUE) && rs(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE) &&
           rs(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA) && rs(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
  };
  bool whiteFill = mode == 3 || mode == 7;
  switch (mode) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 9: break;
    default: return true;
  }
  // Stage 0: the texel's colour; its alpha times the opacity (the texture
  // factor's alpha in mode 0, the vertex colour's elsewhere).
  ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  ts(0, D3DTSS_ALPHAARG2, mode == 0 ? D3DTA_TFACTOR : D3DTA_DIFFUSE);
  // Stage 1 samples with pair 0, the only pair the vertices fill, and mixes
  // towards the fill: the white or black texture in modes 3 and 5, the
  // texture factor's colour elsewhere.
  ts(1, D3DTSS_TEXCOORDINDEX, 0);
  ts(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA), ts(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  ts(1, D3DTSS_COLORARG2, mode == 3 || mode == 5 ? D3DTA_TEXTURE : D3DTA_TFACTOR);
  ts(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), ts(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  ts(2, D3DTSS_COLOROP, D3DTOP_DISABLE), ts(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  if (!rs(D3DRS_TEXTUREFACTOR, mode == 0 ? opacity << 24 : whiteFill ? 0xFFFFFFFFu : 0xFF000000u)) return false;
  if (passActive) {
    const float fill[4] = {whiteFill ? 1.0f : 0.0f, whiteFill ? 1.0f : 0.0f, whiteFill ? 1.0f : 0.0f, 0.0f};
    dev->SetPixelShaderConstantF(kConstFill, fill, 1);
  } else {
    if (mode == 3 && FAILED(dev->SetTexture(1, d.whiteTexture))) return false;
    if (mode == 5 && FAILED(dev->SetTexture(1, d.blackTexture))) return false;
  }
  switch (mode) {
    case 0: return blend(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD);
    case 1: return blend(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD);
    case 2: return blend(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT);
    case 3: return blend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD);
    case 5: return blend(D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD);
    case 6: return blend(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX);
    case 7: return blend(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN);
    default: return blend(D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD);
  }
}

bool ColourFollowsOpacity(int mode) {
  switch (mode) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 9: case 100: case 98:
      return true;
    default:
      return false;
  }
}
}  // namespace

int DrawSpriteD3D(const LayerImage* layer, const LayerImage* mask, const LayerImage* second, int opacityOn,
                  int blendMode) {
  IDirect3DDevice9* dev = g_D3DRenderer.device;
  if (!layer || !layer->textureSlots[0] || !dev) return 0;
  ID3DXEffect* effect = g_D3DRenderer.effect;
  float X = (float)((double)layer->xHundredths / 100.0), Y = (float)((double)layer->yHundredths / 100.0);
  float SX = (float)((double)layer->scaleX / 100.0), SY = (float)((double)layer->scaleY / 100.0);
  float RX = layer->rotation[0] / 100.0f, RY = layer->rotation[1] / 100.0f, RZ = layer->rotation[2] / 100.0f;
  // The pivot pair is a point of the layer's own image in pixels (the
  // upload puts the centre there); it turns with the layer where it stands.
  float PX = X + (float)layer->pivotX * SX / 100.0f, PY = Y + (float)layer->pivotY * SY / 100.0f;
  if (IsEmoteLayer(layer)) {
    X = Y = 0.0f, SX = SY = 100.0f, RX = RY = RZ = 0.0f;
    PX = PY = 0.0f;
  }
  int32_t o = layer->opacity < 0 ? 0 : layer->opacity > 255 ? 255 : layer->opacity;
  if (!opacityOn) o = 0;
  uint32_t colour = ColourFollowsOpacity(blendMode) ? (uint32_t)o * 0x01010101u : 0xFF000000u;
  dev->SetPixelShader(nullptr);
  int pass = -1;
  const LayerImage* partner = nullptr;
  if (mask && layer->maskSoftness > 0) pass = 1, partner = mask;
  else if (second) pass = 0, partner = second;
  bool passBegun = false;
  if (pass >= 0 && effect) {
    effect->BeginPass((UINT)pass);
    passBegun = true;
  }
  D3DXMATRIX turn;
  g_D3DX.matrixRotationYawPitchRoll(&turn, RX * D3DX_PI / 180.0f, RY * D3DX_PI / 180.0f, RZ * D3DX_PI / 180.0f);
  int result = 0;
  float rowTop = Y - 0.5f;
  for (int r = 0; r < layer->tileRows && result == 0; ++r) {
    uint32_t th = layer->tileHeights[r];
    float y0 = rowTop, y1 = y0 + SY * (float)th / 100.0f;
    rowTop = y1;
    float colLeft = X - 0.5f;
    for (int c = 0; c < layer->tileColumns; ++c) {
      uint32_t tw = layer->tileWidths[c];
      float x0 = colLeft, x1 = x0 + SX * (float)tw / 100.0f;
      colLeft = x1;
      int slot = r * layer->tileColumns + c;
      if (slot >= kTextureSlotCount) continue;
      IDirect3DTexture9* tile = static_cast<IDirect3DTexture9*>(layer->textureSlots[slot]);
      if (!tile) continue;
      SpriteVertex quad[4];
      ZeroMemory(quad, sizeof quad);
      float ox0 = EdgeOffset(x0, tw), ox1 = EdgeOffset(x1, tw);
      float oy0 = EdgeOffset(y0, th), oy1 = EdgeOffset(y1, th);
      SetQuadVertex(&quad[0], colour, x0, y1, 0.0f, 0.0f + ox0, 1.0f + oy1);
      SetQuadVertex(&quad[1], colour, x1, y1, 0.0f, 1.0f + ox1, 1.0f + oy1);
      SetQuadVertex(&quad[2], colour, x0, y0, 0.0f, ox0, oy0);
      SetQuadVertex(&quad[3], colour, x1, y0, 0.0f, 1.0f + ox1, oy0);
      TranslateQuadD3D(quad, -PX, -PY, 0.0f);
      for (SpriteVertex& v : quad) {
        D3DXMATRIX at, out;
        g_D3DX.matrixTranslation(&at, v.x, v.y, v.z);
        g_D3DX.matrixMultiply(&out, &at, &turn);
        v.x = out._41, v.y = out._42, v.z = out._43;
      }
      TranslateQuadD3D(quad, PX, PY, 0.0f);
      IDirect3DTexture9* partnerTile =
          partner ? static_cast<IDirect3DTexture9*>(partner->textureSlots[slot]) : nullptr;
      if (FAILED(dev->SetTexture(2, nullptr)) || FAILED(dev->SetTexture(0, tile)) ||
          FAILED(dev->SetTexture(1, partnerTile))) {
        result = -1;
        break;
      }
      if (!SetBlendStates(dev, blendMode, (uint32_t)o, passBegun)) {
        result = -1;
        break;
      }
      if (passBegun) {
        effect->SetTexture("KZ_Texture1", tile);
        effect->SetTexture("KZ_Texture2", partnerTile);
        effect->SetFloat("KZ_AlphaVal", (float)layer->opacity / 256.0f);
        if (pass == 0) {
          effect->SetFloat("KZ_FadeVal", (float)layer->secondValue / 256.0f);
        } else {
          float t = (float)layer->maskThreshold, s = (float)layer->maskSoftness;
          effect->SetFloat("KZ_FadeVal", t * (256.0f / s + 128.0f) / 65536.0f);
          effect->SetFloat("KZ_FadeVal2", s);
        }
        effect->CommitChanges();
      }
      if (FAILED(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SpriteVertex)))) {
        result = -1;
        break;
      }
    }
  }
  if (passBegun) effect->EndPass();
  return result;
}
